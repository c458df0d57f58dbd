#include "bridge/network_transform.h"

#include <cmath>

#include "bridge/network_view.h"
#include "bridge/stream_description.h"
#include "engine/game_object.h"
#include "engine/reflection.h"

namespace kostka {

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
  const float t = 1.0f - std::exp(-followRate * dt);
  transform().setPositionAndRotation(lerp(transform().position(), targetPosition_, t),
                                     Quat::slerp(transform().rotation(), targetRotation_, t));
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
