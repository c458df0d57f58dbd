#include "game/weapons/Collimator.h"

#include "engine/game_object.h"
#include "engine/reflection.h"

namespace kostka::game {

// At creation, not start: the first aim shows the sight before it would ever start.
void Collimator::created() {
  gameObject().setActive(false);
}

KOSTKA_REGISTER(Collimator) {}

}  // namespace kostka::game
