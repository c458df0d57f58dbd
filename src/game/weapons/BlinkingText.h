#pragma once
// Blinks the label of its object: hidden for the first half of every second, shown for the
// second half.
#include "engine/component.h"

namespace kostka::game {

class BlinkingText : public Component {
 public:
  float timer = 0;

  void frame(float dt) override;
};

}  // namespace kostka::game
