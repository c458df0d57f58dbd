#pragma once
// Position replication: the owner writes its object's position and rotation on the view's
// stream; the other clients glide their copy towards the last values received, so a copy moves
// smoothly between the ten stream ticks a second. Observe it from the object's NetworkView
// ("observe": [..., "NetworkTransform"]).
#include "engine/component.h"
#include "engine/math.h"

namespace kostka {

class NetworkTransform : public Component {
 public:
  // How fast a copy closes the gap to the received pose (per second; higher is snappier).
  float followRate = 12;
  // A copy further off than this jumps (a spawn, a respawn, a teleport).
  float snapDistance = 8;

  void frame(float dt) override;

  Vec3 positionToSend();
  Quat rotationToSend();
  void receivedPosition(Vec3 p);
  void receivedRotation(Quat q);

 private:
  bool received_ = false;
  Vec3 targetPosition_;
  Quat targetRotation_;
};

}  // namespace kostka
