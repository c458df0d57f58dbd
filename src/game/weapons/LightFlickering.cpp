/*
 * Makes a renderer flicker: frame starts a przelacz routine on each call, and the routine waits a
 * random time between the two limits before it inverts whatever state it finds.
 */
#include "game/weapons/LightFlickering.h"

#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"

namespace kostka::game {

void LightFlickering::frame(float) {
  startRoutine(przelacz(), "przelacz");
}

Routine LightFlickering::przelacz() {
  co_await seconds(world().random().range(minWaitTime, maxWaitTime));
  if (Renderer* r = MuzzleFlashLight.get()) r->setEnabled(!r->enabled());
}

KOSTKA_REGISTER(LightFlickering) {
  t.field("minWaitTime", &LightFlickering::minWaitTime);
  t.field("maxWaitTime", &LightFlickering::maxWaitTime);
  t.field("MuzzleFlashLight", &LightFlickering::MuzzleFlashLight);
}

}  // namespace kostka::game
