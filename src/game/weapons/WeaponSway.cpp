/*
 * Shifts a weapon against the mouse movement and tilts it. The rest position is taken once in
 * started, and each frame eases towards a target measured from it, so offsets do not add up.
 */
#include "game/weapons/WeaponSway.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"

namespace kostka::game {

void WeaponSway::started() {
  spoczynek = transform().localPosition();
}

void WeaponSway::frame(float dt) {
  const float mx = input(world()).axis("Mouse X"), my = input(world()).axis("Mouse Y");
  // With the defaults, a mouse movement of 1 shifts by 0.02, while 2 would give 0.04 and is held
  // at 0.03.
  Vec3 cel = spoczynek + Vec3{clamp(-mx * amount, -maxAmount, maxAmount),
                              clamp(-my * amount, -maxAmount, maxAmount), 0};
  Transform& t = transform();
  // Clamping the step to 1 keeps a long frame from overshooting the target.
  t.setLocalPosition(lerp(t.localPosition(), cel, clamp01(dt * Smooth)));
  Quat pochylenie = Quat::euler(my * tiltAngle, 0, mx * tiltAngle);
  t.setLocalRotation(Quat::slerp(t.localRotation(), pochylenie, clamp01(dt * SmoothRotation)));
}

KOSTKA_REGISTER(WeaponSway) {
  t.field("amount", &WeaponSway::amount);
  t.field("maxAmount", &WeaponSway::maxAmount);
  t.field("Smooth", &WeaponSway::Smooth);
  t.field("SmoothRotation", &WeaponSway::SmoothRotation);
  t.field("tiltAngle", &WeaponSway::tiltAngle);
}

}  // namespace kostka::game
