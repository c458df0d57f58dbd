#pragma once
// The crosshair of the first-person weapons: four bars around the screen centre that spread
// while the weapon fires or the player walks and close in again when it rests. It is drawn only
// over live play: not once the game display is gone (death, a finished level) nor while a
// panel is open over the view (pause, weapons, shop, inventory).
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace kostka::game {

class Crosshair : public Component {
 public:
  bool drawCrosshair = true;
  Color crosshairColor{1, 1, 1, 0.85f};
  int width = 2;    // of a bar across its length
  int height = 12;  // of a bar along its length
  // How far the bars stand from the centre, and how fast that changes.
  float spread = 20;
  float maxSpread = 60;
  float minSpread = 20;
  float spreadPerSecond = 30;
  float decreasePerSecond = 25;
  Ref<GameObject> hud;                  // the game display; none: always there
  std::vector<Ref<GameObject>> panels;  // open over the view: no crosshair

  // Whether the bars are drawn now.
  bool shown() const;
  // Whether live play is on screen: the game display shown and no panel open over it. What
  // else draws over the view (the weapon's ammunition count) follows this too.
  bool playVisible() const;

  void frame(float dt) override;
  void overlay(Gui& gui) override;
};

}  // namespace kostka::game
