#pragma once
// The coins placed in the campaign's levels: child i holds the coins of level i, and only the
// level being played ("cLvl") shows its coins, at its start.
#include "engine/component.h"

namespace kostka::game {

class monetyPoziomu : public Component {
 public:
  void started() override;
};

}  // namespace kostka::game
