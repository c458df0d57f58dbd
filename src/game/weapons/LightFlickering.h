#pragma once
// The glow a shot throws around the muzzle, flickering: every frame a short random wait is
// started that then switches the glow on or off.
#include "engine/component.h"

namespace kostka {
class Renderer;
}

namespace kostka::game {

class LightFlickering : public Component {
 public:
  float minWaitTime = 0.01f;
  float maxWaitTime = 0.04f;
  Ref<Renderer> MuzzleFlashLight;  // the glow stands for the light

  void frame(float dt) override;

 private:
  Routine przelacz();
};

}  // namespace kostka::game
