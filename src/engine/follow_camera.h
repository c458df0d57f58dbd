#pragma once
// A camera (or any object) that trails a target: it keeps `distance` behind the target along the
// target's heading and `height` above it, closes the gap with damping, and looks at the target.
// Scene fields: "target", "distance" (6), "height" (2.5), "heightDamping" (2), "rotationDamping"
// (3), "lookHeight" (1: the point looked at, above the target's origin).
#include "engine/component.h"
#include "engine/object_ref.h"

namespace kostka {

class GameObject;
class Transform;

// How one object trails another.
struct Trailing {
  float distance = 6;
  float height = 2.5f;
  float heightDamping = 2;
  float rotationDamping = 3;
  float lookHeight = 1;
};

// Moves `follower` one step of `dt` seconds towards its place behind and above `target` and
// turns it to look at the target; dt < 0 puts it there at once.
void trailBehind(Transform& follower, const Transform& target, const Trailing& how, float dt);

class FollowCamera : public Component {
 public:
  Ref<GameObject> target;
  float distance = 6;
  float height = 2.5f;
  float heightDamping = 2;
  float rotationDamping = 3;
  float lookHeight = 1;

  // Puts the object at its resting place behind the target at once (also when switched on).
  void snap();

  void activated() override;
  void afterFrame() override;
};

}  // namespace kostka
