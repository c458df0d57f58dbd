/*
 * Throws out casings while mouse button 0 is held, spaced by the world clock and not by the frame
 * rate.
 */
#include "game/weapons/ShellEject.h"

#include "engine/physics/body.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/world.h"

namespace kostka::game {

void ShellEject::frame(float) {
  const float teraz = float(world().clock().time);
  if (!input(world()).mouseHeld(0) || teraz <= nextFire) return;
  // Counted from the present moment, so a long frame yields one casing and no burst: at 5.0 with a
  // rate of 0.1, the next comes after 5.1.
  nextFire = teraz + fireRate;
  Transform& t = transform();
  if (GameObject* luska = world().instantiate(bulletCasing, t.position(), t.rotation()))
    if (Body* b = luska->component<Body>()) b->setVelocity(-t.right() * ejectSpeed);
  t.rotate(Vec3{float(world().random().rangeInclusive(0, 119)), 0, 0});
}

KOSTKA_REGISTER(ShellEject) {
  t.field("bulletCasing", &ShellEject::bulletCasing);
  t.field("ejectSpeed", &ShellEject::ejectSpeed);
  t.field("fireRate", &ShellEject::fireRate);
  t.field("nextFire", &ShellEject::nextFire);
}

}  // namespace kostka::game
