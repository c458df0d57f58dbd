#pragma once
// Lets a first-person weapon lag behind the turning view: the mouse movement pushes it off its
// rest position and tilts it, and it eases back.
#include "engine/component.h"
#include "engine/math.h"

namespace kostka::game {

class WeaponSway : public Component {
 public:
  float amount = 0.02f;
  float maxAmount = 0.03f;
  float Smooth = 3;
  float SmoothRotation = 2;
  float tiltAngle = 2;

  void started() override;
  void frame(float dt) override;

 private:
  Vec3 spoczynek;
};

}  // namespace kostka::game
