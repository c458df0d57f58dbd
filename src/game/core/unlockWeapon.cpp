/*
 * Opens the weapon panel's entries at start-up from the level count in the profile, and answers by
 * weapon name from that same count rather than from the toggles.
 */
#include "game/core/unlockWeapon.h"

#include <algorithm>

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

void unlockWeapon::started() {
  // The smaller count keeps the loop within the existing children: with 12 levels and 8 entries, 8
  // are opened.
  const int odblokowane =
      std::min(world().profile().getInt(profil::kLvl), transform().childCount());
  for (int i = 0; i < odblokowane; ++i) {
    GameObject& wpis = transform().child(i)->gameObject();
    // Child 1 of an entry is its lock cover.
    if (Transform* klodka = wpis.transform().child(1)) klodka->gameObject().setActive(false);
    if (Toggle* t = wpis.component<Toggle>()) t->interactable = true;
  }
}

bool unlockWeapon::odblokowana(World& swiat, const std::string& bron) {
  const unlockWeapon* panel = nullptr;
  swiat.visit([&](GameObject& o) {
    panel = o.component<unlockWeapon>();
    return panel == nullptr;
  });
  if (!panel) return true;
  const Transform& wpisy = panel->transform();
  // Position decides: with 3 levels, children 0 to 2 pass and child 3 does not.
  for (int i = 0; i < wpisy.childCount(); ++i)
    if (wpisy.child(i)->gameObject().name == bron) return i < swiat.profile().getInt(profil::kLvl);
  return true;
}

KOSTKA_REGISTER(unlockWeapon) {}

}  // namespace kostka::game
