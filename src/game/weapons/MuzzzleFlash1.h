#pragma once
// A muzzle flash of a first-person weapon: hidden until a shot shows it; while shown it turns
// to a random angle every frame and blinks its renderer at random short intervals, so no two
// shots look alike. MuzzzleFlash2 is the same for the second flash of a model.
#include "engine/component.h"

namespace kostka {
class Renderer;
}

namespace kostka::game {

class MuzzzleFlash1 : public Component {
 public:
  float minWaitTime = 0.01f;
  float maxWaitTime = 0.03f;
  Ref<Renderer> muzzleflash;

  void created() override;
  void frame(float dt) override;

 private:
  Routine przelacz();
};

class MuzzzleFlash2 : public MuzzzleFlash1 {};

}  // namespace kostka::game
