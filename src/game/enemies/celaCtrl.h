#pragma once
// A cell door: opens (the animation parameter "open") while the player stands in front of it.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class AnimationController;
}

namespace kostka::game {

class celaCtrl : public Component {
 public:
  Ref<AnimationController> anim;  // with the bool parameter "open"

  void triggerEntered(Collider& other) override;
  void triggerLeft(Collider& other) override;
};

}  // namespace kostka::game
