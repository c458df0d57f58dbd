/*
 * Finds the effect once at start, then checks it every frame.
 */
#include "game/enemies/ParticleSystemSelfDestroy.h"

#include "engine/media/particles.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void ParticleSystemSelfDestroy::started() {
  ps = gameObject().component<ParticleEffect>();
}

void ParticleSystemSelfDestroy::frame(float) {
  // On an object without a ParticleEffect this check never fires, and only leftView removes it.
  if (ParticleEffect* e = ps.get(); e && !e->isAlive(true)) world().destroy(gameObject());
}

void ParticleSystemSelfDestroy::leftView() {
  world().destroy(gameObject());
}

KOSTKA_REGISTER(ParticleSystemSelfDestroy) {}

}  // namespace kostka::game
