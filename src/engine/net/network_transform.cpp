/*
 * Shares an object's pose over its view's stream: the read methods only store a target, and
 * frame() moves the transform towards it. Both work in world space. On the owner's side, frame()
 * drops the target instead.
 */
#include "engine/net/network_transform.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/net/stream_description.h"
#include "engine/reflection.h"

namespace kostka {

// Without a view, or with view number 0, the object counts as local and is never eased.
bool NetworkTransform::mine() const {
  NetworkView* v = gameObject().component<NetworkView>();
  return !v || v->viewNumber == 0 || v->isMine();
}

Vec3 NetworkTransform::writtenPosition() {
  return transform().position();
}

Quat NetworkTransform::writtenRotation() {
  return transform().rotation();
}

void NetworkTransform::readPosition(Vec3 p) {
  position_ = p;
  // Holds the present rotation until one is read; a rotation read before the first position is
  // overwritten here.
  if (!hasPose_) rotation_ = transform().rotation();
  hasPose_ = true;
}

void NetworkTransform::readRotation(Quat q) {
  rotation_ = q;
}

void NetworkTransform::frame(float dt) {
  if (!hasPose_ || mine()) {
    hasPose_ = false;  // an owner's own pose is the truth; forget what others said
    return;
  }
  // Exponential, so the gap closes equally fast at any frame rate: smoothing 12 and dt 1/60 give t
  // = 1 - e^-0.2, about 0.18.
  const float t = smoothing > 0 ? clamp01(1 - std::exp(-smoothing * dt)) : 1;
  Transform& me = transform();
  me.setPositionAndRotation(lerp(me.position(), position_, t),
                            Quat::slerp(me.rotation(), rotation_, t));
}

KOSTKA_REGISTER(NetworkTransform) {
  t.field("smoothing", &NetworkTransform::smoothing);
}

KOSTKA_REGISTER_STREAM(NetworkTransform) {
  s.computed("position", &NetworkTransform::writtenPosition, &NetworkTransform::readPosition);
  s.computed("rotation", &NetworkTransform::writtenRotation, &NetworkTransform::readRotation);
}

}  // namespace kostka
