#pragma once
// The weapon choice panel's entries: entry i is unlocked once the player has more than i
// levels unlocked ("lvl" > i).
#include <string>

#include "engine/component.h"

namespace kostka::game {

class unlockWeapon : public Component {
 public:
  void started() override;

  // Whether the weapon panel of the scene in `swiat` lets the player take this weapon (its entry,
  // the child of that name, is unlocked). A weapon the panel does not list, or a scene without
  // the panel, is not held back.
  static bool odblokowana(World& swiat, const std::string& bron);
};

}  // namespace kostka::game
