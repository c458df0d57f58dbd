#pragma once
// On a placeable piece: once, when the piece is created, pulls it flush against a horizontal
// neighbour found within 5 units ahead, behind, left or right of it.
#include "engine/component.h"

namespace kostka::game {

class przyblizSzescian : public Component {
 public:
  static constexpr float kZasieg = 5;
  // While above 0 new pieces in `swiat` keep the position they are given (a saved world being
  // recreated stands where it was saved).
  static int& wstrzymane(World& swiat);

  void created() override;

  // Working state, registered so that tools can read it.
  float ilePrzesunac = 2.5f;  // the offset multiplier used last
};

}  // namespace kostka::game
