#include "bridge/network_transform.h"

#include <cmath>

#include "bridge/network_view.h"
#include "bridge/stream_description.h"
#include "engine/game_object.h"
#include "engine/reflection.h"

namespace kostka {
namespace {
constexpr float kRestDistance = 1e-3f;  // units
constexpr float kRestAngle = 1e-7f;     // 1 - |cos| of half the angle left
}  // namespace

Vec3 NetworkTransform::positionToSend() {
  return transform().position();
}

Quat NetworkTransform::rotationToSend() {
  return transform().rotation();
}

void NetworkTransform::receivedPosition(Vec3 p) {
  if (!received_ || distance(p, transform().position()) > snapDistance) transform().setPosition(p);
  targetPosition_ = p;
  received_ = true;
}

void NetworkTransform::receivedRotation(Quat q) {
  targetRotation_ = q;
}

void NetworkTransform::frame(float dt) {
  if (!received_) return;
  NetworkView* view = gameObject().component<NetworkView>();
  if (view && view->isMine()) {
    received_ = false;  // ours now: we write, not follow
    return;
  }
  // A copy at its owner's pose is left untouched while it stays there: a piece of furniture
  // or a parked vehicle then costs the physics nothing.
  auto there = [this](Vec3 p, Quat q) {
    return distance(p, targetPosition_) < kRestDistance &&
           std::abs(dot(q, targetRotation_)) > 1 - kRestAngle;
  };
  if (there(transform().position(), transform().rotation())) return;
  const float t = 1.0f - std::exp(-followRate * dt);
  const Vec3 p = lerp(transform().position(), targetPosition_, t);
  const Quat q = Quat::slerp(transform().rotation(), targetRotation_, t);
  if (there(p, q)) {
    transform().setPositionAndRotation(targetPosition_, targetRotation_);
    return;
  }
  transform().setPositionAndRotation(p, q);
}

KOSTKA_REGISTER_STREAM(NetworkTransform) {
  s.computed("position", &NetworkTransform::positionToSend, &NetworkTransform::receivedPosition);
  s.computed("rotation", &NetworkTransform::rotationToSend, &NetworkTransform::receivedRotation);
}

KOSTKA_REGISTER(NetworkTransform) {
  t.field("followRate", &NetworkTransform::followRate);
  t.field("snapDistance", &NetworkTransform::snapDistance);
}

}  // namespace kostka
