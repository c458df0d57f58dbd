#pragma once
// Moves a cell door's bars as its animation controller plays: "zamknieta" (closed),
// "otwieranie" (opening), "otwarta" (open), "zamykanie" (closing). The bars slide by
// `przesuniecie` (in their parent's space) from where the scene puts them, eased over the
// opening and closing clips, so the door and its collider follow the animation.
#include <string_view>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace kostka {
class AnimationController;
}

namespace kostka::game {

class ruchDrzwiCeli : public Component {
 public:
  Ref<AnimationController> anim;
  Ref<GameObject> krata;  // the sliding bars
  Vec3 przesuniecie{0, 0, 0};

  void started() override;
  void frame(float dt) override;

  // How far open (0 closed, 1 open) a state at a normalized time stands for.
  static float otwarcie(std::string_view stan, float czas);

 private:
  Vec3 zamknieta_{0, 0, 0};
  bool znana_ = false;
};

}  // namespace kostka::game
