#pragma once
// The ejection port of a first-person weapon: while the fire button is held it throws out a
// real casing (a small physics body) to the left at the weapon's rate, turning the port a
// little each time so the casings tumble differently.
#include "engine/component.h"
#include "engine/value.h"

namespace kostka::game {

class ShellEject : public Component {
 public:
  TemplateRef bulletCasing;
  float ejectSpeed = 20;
  float fireRate = 0.1f;
  float nextFire = 0;

  void frame(float dt) override;
};

}  // namespace kostka::game
