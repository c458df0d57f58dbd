#pragma once
// Pausing a campaign level: Escape (or P) on the desktop and the display's pause button open
// the pause panel and stop game time; Resume goes on where the game stood, Main menu leaves
// for the scene "Menu".
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class pauza : public Component {
 public:
  Ref<GameObject> panel;     // the pause panel: Resume and Main menu
  Ref<GameObject> przycisk;  // the display's pause button, hidden while paused

  bool wstrzymana() const;
  void wstrzymaj();
  void wznow();
  void przelacz();
  void menuGlowne();

  void started() override;
  void frame(float dt) override;
  void destroyed() override;
};

}  // namespace kostka::game
