/*
 * Turns and blinks a flash while its object is active. Each frame lights the renderer, adds a
 * random turn about the y axis and starts a random wait that ends by inverting the renderer.
 */
#include "game/weapons/MuzzzleFlash1.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"

namespace kostka::game {

// At creation, not start: the first shot shows the flash before it would ever start.
void MuzzzleFlash1::created() {
  gameObject().setActive(false);
}

void MuzzzleFlash1::frame(float) {
  // An earlier wait may have switched the renderer off, so each frame starts from lit.
  if (Renderer* r = muzzleflash.get()) r->setEnabled(true);
  transform().rotate(Vec3{0, float(world().random().rangeInclusive(0, 359)), 0});
  startRoutine(przelacz(), "przelacz");
}

Routine MuzzzleFlash1::przelacz() {
  co_await seconds(world().random().range(minWaitTime, maxWaitTime));
  if (Renderer* r = muzzleflash.get()) r->setEnabled(!r->enabled());
}

KOSTKA_REGISTER(MuzzzleFlash1) {
  t.field("minWaitTime", &MuzzzleFlash1::minWaitTime);
  t.field("maxWaitTime", &MuzzzleFlash1::maxWaitTime);
  t.field("muzzleflash", &MuzzzleFlash1::muzzleflash);
}

KOSTKA_REGISTER(MuzzzleFlash2) {
  t.inherits<MuzzzleFlash1>();
}

}  // namespace kostka::game
