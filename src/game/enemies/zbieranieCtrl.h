#pragma once
// A coin pick-up: the player's character takes it for one coin; left alone it disappears
// after 15 seconds.
#include "engine/component.h"

namespace kostka::game {

class zbieranieCtrl : public Component {
 public:
  static constexpr float kCzasZycia = 15;
  static constexpr int kDzwiekMonety = 14;

  void started() override;
  void triggerEntered(Collider& other) override;

  void zniszcz();

 private:
  bool zebrana_ = false;
};

}  // namespace kostka::game
