#pragma once
// The match display's LEAVE button: a player may leave a match before it ends, as the match's
// end and a death do (out of the room, to the statistics screen). The first tap asks
// ("LEAVE?") for a few seconds; a second tap meanwhile leaves (Escape, the phone's back
// button, taps it: `klawiszPrzycisku`). A carried flag is dropped first, as a dying carrier
// drops it.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class mainCharacterCtrlMulti;

class wyjscieZMeczu : public Component {
 public:
  static constexpr float kCzasPotwierdzenia = 3;  // seconds the second tap may come in
  static constexpr const char* kNapis = "LEAVE";
  static constexpr const char* kPytanie = "LEAVE?";

  Ref<mainCharacterCtrlMulti> postac;  // the character whose display this is
  Ref<Label> napis;                    // the button's caption
  float pozostalo = 0;                 // seconds the question still stands

  void started() override;
  void frame(float dt) override;

  void nacisnieto();
};

}  // namespace kostka::game
