#pragma once
// Adapts a level's spawners (its children) to the player's progress: the enemy kind follows
// the number of unlocked levels, and `lvlBased` adds five more units spread over them.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/value.h"
#include "game/enemies/spawnPoint.h"

namespace kostka {
class Random;
}

namespace kostka::game {

class lvlBasedScript : public Component {
 public:
  enum class enemies { MC_Skins, Czolgi, Helikoptery, Bombowce, Wyrzutnie_rakiet, Pokemony };

  bool lvlBased = false;
  Ref<spawnPoint> sp;                    // the spawner being set
  std::vector<enemies> enemiesOnLevels;  // by "lvl"

  static constexpr int kDodatkoweJednostki = 5;

  void started() override;

  // The unit kind a spawner gets for an enemy kind; the mixed kinds are drawn anew each call.
  static rodzajJednostki jednostkaDla(enemies e, Random& los);
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::lvlBasedScript::enemies> {
  static std::vector<std::string> names() {
    return {"MC_Skins", "Czolgi", "Helikoptery", "Bombowce", "Wyrzutnie_rakiet", "Pokemony"};
  }
};
}  // namespace kostka
