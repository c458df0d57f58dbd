#pragma once
// A key of the keyboard stands in for an on-screen button: pressing it does what a tap on the
// button does (a Button's click, a PointerEvents' press and, when the key goes up, its
// release), so a hold-to-fire button fires while the key is held. It answers only while the
// button is on the screen (hidden with its display, in a vehicle, after death), the game runs
// (not paused) and no text field takes the typing.
#include <string>

#include "engine/component.h"

namespace kostka::game {

class klawiszPrzycisku : public Component {
 public:
  std::string klawisz;  // the engine's key name: "Space", "J", "F", "Escape", ...

  void frame(float dt) override;
  void deactivated() override;

 private:
  void pusc();
  bool trzymany_ = false;  // pressed by the key and not released yet
};

}  // namespace kostka::game
