/*
 * Ties an icon's label to the stored count of its item, found by the object's tag: created shows
 * the count, and aktualnij lowers it by one.
 */
#include "game/building/loadDataItemu.h"

#include "engine/globals.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game {

void loadDataItemu::created() {
  if (Label* l = txt.get())
    l->text = std::to_string(world().profile().getInt(profil::kluczLiczby(gameObject().tag)));
}

void loadDataItemu::aktualnij() {
  ProfileStore& p = world().profile();
  const std::string klucz = profil::kluczLiczby(gameObject().tag);
  // The new count is stored even when there is no label to show it. An icon that reaches 0 stays
  // until the caller removes it.
  int liczba = profil::roznica(p.getInt(klucz), 1);
  p.setInt(klucz, liczba);
  if (Label* l = txt.get()) l->text = std::to_string(liczba);
}

KOSTKA_REGISTER(loadDataItemu) {
  t.field("txt", &loadDataItemu::txt);
  t.method("aktualnij", &loadDataItemu::aktualnij);
}

// The hand-over field of the rotation panel, known once the label type is.
KOSTKA_REGISTER_GLOBAL_AS(daneLdi, "dane") {
  t.field("ldi", &globalData::dane::ldi);
}

}  // namespace kostka::game
