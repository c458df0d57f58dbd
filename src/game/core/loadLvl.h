#pragma once
// A button that leaves the match: disconnects from the room service and returns to the first
// scene of the build.
#include "engine/component.h"

namespace kostka::game {

class loadLvl : public Component {
 public:
  void load();
};

}  // namespace kostka::game
