#pragma once
// A single-player pick-up of a building piece, tagged with its item name: it spins, lives ten
// seconds, and gives its piece back to the inventory when the player walks into it.
#include "engine/component.h"

namespace kostka::game {

class zbierzItem : public Component {
 public:
  // Turns per second about its own vertical axis, in degrees.
  static constexpr float kObrot = 90;
  static constexpr float kZycie = 10;
  // Left for the pick-up sound before the pick-up goes.
  static constexpr float kPoZebraniu = 0.16f;

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;
  void zniszcz();
};

}  // namespace kostka::game
