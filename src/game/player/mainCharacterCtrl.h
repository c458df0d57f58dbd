#pragma once
// Moves the player's character in single-player scenes: walking from the virtual joystick, a
// jump, the jetpack, and death below the scene's fall limit. Turning is done elsewhere.
#include "engine/component.h"
#include "engine/physics/character_capsule.h"
#include "game/core/postacGracza.h"

namespace kostka::game {

class mainCharacterCtrl : public Component, public PostacGracza {
 public:
  Ref<CharacterCapsule> _rBody;
  float _speedMovement = 5;
  Ref<GameObject> mainCamera;  // not used: flight follows the main camera
  float rotateSpeed = 0;       // not used
  Ref<GameObject> skok;        // the jump button, hidden while the jetpack is on
  bool jetpackBool = false;
  Ref<GameObject> cameraDie;
  Ref<GameObject> UIGry;
  float yPos = 0;
  float wartoscPodskoku = 0;
  bool koniecSkoku = false;

  void activated() override;
  void zatrzymajPoSmierci() override;
  void physicsStep(float dt) override;

  void podskok();
  void jetpack();
  Routine lecDoGory();
};

}  // namespace kostka::game
