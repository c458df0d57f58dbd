#pragma once
// The weapon choice panel's entries: entry i is unlocked once the player has more than i
// levels unlocked ("lvl" > i).
#include "engine/component.h"

namespace kostka::game {

class unlockWeapon : public Component {
 public:
  void started() override;
};

}  // namespace kostka::game
