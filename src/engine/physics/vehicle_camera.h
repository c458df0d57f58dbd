#pragma once
// The driving camera of a wheeled vehicle: it trails the vehicle it is given and passes the
// driver's three inputs (accelerate forward, accelerate back, steer) on to that vehicle. The
// buttons of the driving panel talk only to this camera, so switching vehicles is switching
// its target. Scene fields: "target", "distance" (7), "height" (3), "heightDamping" (3),
// "rotationDamping" (3).
#include "engine/component.h"
#include "engine/object_ref.h"

namespace kostka {

class WheeledVehicle;

class VehicleCamera : public Component {
 public:
  Ref<WheeledVehicle> target;
  float distance = 7;
  float height = 3;
  float heightDamping = 3;
  float rotationDamping = 3;

  // Each stored in the matching input of the target: forward 0 to 1, back 0 to -1 (pressed
  // back is a negative amount), steer -1 left to 1 right.
  void accelerateForward(float amount);
  void accelerateBack(float amount);
  void steer(float amount);

  void activated() override;
  void afterFrame() override;
};

}  // namespace kostka
