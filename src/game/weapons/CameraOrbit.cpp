/*
 * Keeps yaw, pitch and distance as state, updates them from the mouse after each frame, and places
 * the camera that far behind the target along the resulting rotation.
 */
#include "game/weapons/CameraOrbit.h"

#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"

namespace kostka::game {

void CameraOrbit::started() {
  Vec3 katy = transform().euler();
  // Yaw is the turn about the y axis and pitch the turn about x, hence the crossed names.
  x = katy.y;
  y = katy.x;
  const bool zablokowany = CursorMode == TrybKursora::Locked;
  input(world()).cursorLocked = zablokowany;
  input(world()).cursorVisible = !zablokowany;
}

void CameraOrbit::afterFrame() {
  GameObject* cel = target.get();
  if (!cel) return;
  const Input& in = input(world());
  x += in.axis("Mouse X") * xSpeed * distance * 0.02f;
  y -= in.axis("Mouse Y") * ySpeed * 0.02f;
  // Wrapped before clamping: a pitch of 365 becomes 5 and stays 5, where clamping first would give
  // the default limit of 80.
  if (y < -360) y += 360;
  if (y > 360) y -= 360;
  y = clamp(y, yMinLimit, yMaxLimit);
  Quat obrot = Quat::euler(y, x, 0);
  distance = clamp(distance - in.axis("Mouse ScrollWheel") * 5, distanceMin, distanceMax);
  const Vec3 srodek = cel->transform().position();
  Vec3 droga = obrot * Vec3{0, 0, -distance};
  // Something between the target and the camera: the camera comes in to it, so the view is
  // never of the far side of a wall.
  if (droga.magnitude() > 0)
    if (auto hit = physics(world()).rayCast(srodek, droga.normalized(), droga.magnitude()))
      distance = hit->distance;
  // Built from distance again, not from droga, because a hit may have shortened it.
  transform().setPositionAndRotation(srodek + obrot * Vec3{0, 0, -distance}, obrot);
}

KOSTKA_REGISTER(CameraOrbit) {
  t.field("target", &CameraOrbit::target);
  t.field("distance", &CameraOrbit::distance);
  t.field("xSpeed", &CameraOrbit::xSpeed);
  t.field("ySpeed", &CameraOrbit::ySpeed);
  t.field("yMinLimit", &CameraOrbit::yMinLimit);
  t.field("yMaxLimit", &CameraOrbit::yMaxLimit);
  t.field("distanceMin", &CameraOrbit::distanceMin);
  t.field("distanceMax", &CameraOrbit::distanceMax);
  t.field("CursorMode", &CameraOrbit::CursorMode);
}

}  // namespace kostka::game
