#pragma once
// A display button's way to another scene: `wczytaj()` loads the configured scene by name.
// The main menu's prison entry and the placeholder screens use it.
#include <string>

#include "engine/component.h"

namespace kostka::game {

class wczytajScene : public Component {
 public:
  std::string nazwaSceny;

  void wczytaj();
};

}  // namespace kostka::game
