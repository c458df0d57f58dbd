#pragma once
// The fire-mode lines beside the first-person weapon's count ("MODE 1", "MODE 2"): they belong
// to the first-person model in hand. With no such model out (a grenade, a knife, a sword ...)
// both are hidden; when a model comes out, they show the mode it was left in.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class Gun_Controller;

class napisTrybuOgnia : public Component {
 public:
  Ref<GameObject> AmmoIcon1, AmmoIcon2;

  void afterFrame() override;

 private:
  const Gun_Controller* wRece_ = nullptr;  // compared only, never read
};

}  // namespace kostka::game
