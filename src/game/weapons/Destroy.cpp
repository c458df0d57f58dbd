/*
 * Hands the delay to the world once, at start; nothing here counts it down.
 */
#include "game/weapons/Destroy.h"

#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void Destroy::started() {
  world().destroy(gameObject(), lifetime);
}

KOSTKA_REGISTER(Destroy) {
  t.field("lifetime", &Destroy::lifetime);
}

}  // namespace kostka::game
