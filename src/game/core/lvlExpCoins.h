#pragma once
// The menu panel with the player's level, experience and coins: children 0, 1 and 2 carry
// the three labels.
#include "engine/component.h"

namespace kostka::game {

class lvlExpCoins : public Component {
 public:
  void started() override;
};

}  // namespace kostka::game
