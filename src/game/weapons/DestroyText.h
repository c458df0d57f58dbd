#pragma once
// A hint that goes away for good at the first weapon change.
#include "engine/component.h"

namespace kostka::game {

class DestroyText : public Component {
 public:
  void frame(float dt) override;
};

}  // namespace kostka::game
