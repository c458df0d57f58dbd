#include "game/enemies/ParticleSystemSelfDestroy.h"

#include <algorithm>

#include "engine/media/particles.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/world.h"

namespace kostka::game {

namespace {

// The space the effect takes now: its object and every live particle of it and its children.
WorldBox zasiegEfektu(GameObject& o) {
  Vec3 lo = o.transform().position(), hi = lo;
  auto dodaj = [&](Vec3 p, float r) {
    lo = {std::min(lo.x, p.x - r), std::min(lo.y, p.y - r), std::min(lo.z, p.z - r)};
    hi = {std::max(hi.x, p.x + r), std::max(hi.y, p.y + r), std::max(hi.z, p.z + r)};
  };
  for (ParticleEffect* e : o.componentsInChildren<ParticleEffect>())
    for (const Particle& p : e->particles()) dodaj(p.position, p.size * 0.5f);
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace

void ParticleSystemSelfDestroy::started() {
  ps = gameObject().component<ParticleEffect>();
}

void ParticleSystemSelfDestroy::frame(float) {
  if (ParticleEffect* e = ps.get(); e && !e->isAlive(true)) {
    world().destroy(gameObject());
    return;
  }
  // An effect has no renderer to be told it left the view: it looks for itself whether a
  // camera that saw it still does.
  const bool widac = seenByAnyCamera(world(), zasiegEfektu(gameObject()));
  if (widziany_ && !widac) leftView();
  widziany_ = widac;
}

void ParticleSystemSelfDestroy::leftView() {
  world().destroy(gameObject());
}

KOSTKA_REGISTER(ParticleSystemSelfDestroy) {}

}  // namespace kostka::game
