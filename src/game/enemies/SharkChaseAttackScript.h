#pragma once
// The shark's chase: every physics step it steers its swimming character towards the target
// and bites the player when close, hurting at the first step in reach and then about once a
// second.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class SharkCharacter;

class SharkChaseAttackScript : public Component {
 public:
  Ref<GameObject> chaseTarget;  // empty: the player's character, found at start-up
  float wait = 1;               // seconds until the next bite hurts

  void started() override;
  void physicsStep(float dt) override;

 private:
  Ref<SharkCharacter> character_;
};

}  // namespace kostka::game
