#pragma once
// An inventory icon's count label: shows the stored count of the icon's item when the icon is
// made, and charges one piece when a placed piece is paid for.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class loadDataItemu : public Component {
 public:
  Ref<Label> txt;

  void created() override;
  void aktualnij();
};

}  // namespace kostka::game
