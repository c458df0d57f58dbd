#pragma once
// The main menu's level list: child i is the toggle of level i. At start the unlocked levels
// become selectable and the last of them is chosen; a level's child "Klodka", its lock cover,
// is hidden once the level is unlocked, so locked levels look locked.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class selectMission : public Component {
 public:
  // The list of the menu on screen in `swiat`, set at its start.
  static Ref<selectMission>& getInstnace(World& swiat);
  // The name of a level toggle's lock cover.
  static constexpr const char* kKlodka = "Klodka";

  void started() override;
};

}  // namespace kostka::game
