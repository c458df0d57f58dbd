#pragma once
// The main menu: shows how many matches the player has won and starts the campaign at the
// level chosen in the level list, or the multiplayer lobby.
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class rozpocznijGre : public Component {
 public:
  Ref<Label> tb;  // the battles-won line

  void started() override;

  void singlePlayer();
  void rozpocznijMultiplayer();

  static std::string liniaWygranych(int wygrane);
};

}  // namespace kostka::game
