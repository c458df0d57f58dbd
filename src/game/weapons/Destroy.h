#pragma once
// Removes its object a set time after it starts.
#include "engine/component.h"

namespace kostka::game {

class Destroy : public Component {
 public:
  float lifetime = 2;

  void started() override;
};

}  // namespace kostka::game
