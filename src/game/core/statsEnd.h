#pragma once
// The statistics screen after a game: kills, experience and coins of the last game, and a
// bonus per kill added to "coins".
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class statsEnd : public Component {
 public:
  std::vector<Ref<Label>> txt;  // entries 0, 2 and 3 are filled
  int kwota = 0;                // bonus per kill

  void started() override;
};

}  // namespace kostka::game
