#pragma once
// The shark's swimming character: four steering inputs move the body every physics step with
// forces and torques, the animation follows them, and the shark stays level at the water's
// surface. It takes the player's hits (the continuous fire) and dies once.
#include "engine/component.h"
#include "engine/game_object.h"
#include "game/core/trafienie.h"

namespace kostka {
class AnimationController;
class Body;
}  // namespace kostka

namespace kostka::game {

class SharkCharacter : public Component, public Trafialny {
 public:
  float forwardAccerelation = 0;
  float turnAccerelation = 0;
  float upDownAccerelation = 0;  // steered but not swum with
  float rollAccerelation = 0;
  int hp = 100;
  bool isLived = true;

  void created() override;
  void physicsStep(float dt) override;

  void Bite();
  void Hit();
  void Death();

  // A hit of the player's fire: 5 to 9 points, the hit reaction, and death at 0.
  SkutekTrafienia trafiony(const Trafienie& t) override;

 private:
  Ref<AnimationController> anim_;
  Ref<Body> body_;
};

}  // namespace kostka::game
