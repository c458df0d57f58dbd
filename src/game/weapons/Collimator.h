#pragma once
// The red-dot sight of a first-person weapon: hidden until the weapon is raised to the eye
// (its aiming clips show it).
#include "engine/component.h"

namespace kostka::game {

class Collimator : public Component {
 public:
  void created() override;
};

}  // namespace kostka::game
