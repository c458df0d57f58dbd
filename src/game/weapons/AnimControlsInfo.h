#pragma once
// The controls help of the first-person weapons: hidden until the first weapon change, shown
// again on every change until the player turns it off with Tab; Tab brings the first line back.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class AnimControlsInfo : public Component {
 public:
  Ref<GameObject> Text01;
  Ref<GameObject> Text02;  // destroyed, not hidden, the first time Tab turns the help off

  void started() override;
  void frame(float dt) override;

 private:
  bool uzbrojony = false;  // Tab acts once the help has been shown
  bool wylaczony = false;  // turned off with Tab
};

}  // namespace kostka::game
