/*
 * Activates the child whose index equals the stored level number and deactivates the others; a
 * number outside the range leaves none active.
 */
#include "game/enemies/monetyPoziomu.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

void monetyPoziomu::started() {
  const int cLvl = world().profile().getInt(profil::kCLvl);
  Transform& t = transform();
  for (int i = 0; i < t.childCount(); ++i) t.child(i)->gameObject().setActive(i == cLvl);
}

KOSTKA_REGISTER(monetyPoziomu) {}

}  // namespace kostka::game
