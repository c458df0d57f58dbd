#pragma once
// The rotation panel of a single-player scene: shown when a piece that turns is placed, it
// follows the piece on the screen, turns it a quarter at a time, and either charges it
// (confirm) or takes it away again (cancel).
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

namespace obrot {
// Turns a placed piece about the vertical axis through its position.
void obroc(GameObject* item, float stopnie);
// Keeps a panel at the screen position of a piece.
void podazaj(GameObject& panel, GameObject* item);
// Confirms: charges the icon the piece came from and hides the panel.
void potwierdz(GameObject& panel);
}  // namespace obrot

class obrotItemu : public Component {
 public:
  void started() override;
  void frame(float dt) override;

  void rotateLeft();
  void rotateRight();
  void wylacz();
  void zrezygnuj();
};

}  // namespace kostka::game
