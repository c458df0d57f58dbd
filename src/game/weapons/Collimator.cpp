#include "game/weapons/Collimator.h"

#include "engine/game_object.h"
#include "engine/reflection.h"

namespace kostka::game {

void Collimator::started() {
  gameObject().setActive(false);
}

KOSTKA_REGISTER(Collimator) {}

}  // namespace kostka::game
