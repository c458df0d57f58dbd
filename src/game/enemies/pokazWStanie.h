#pragma once
// Shows a piece of the display while an animation controller plays one state: the
// level-completed banner appears while its controller plays "anim_lvlCompleted", a fade
// darkens over the length of its state and stays dark when the state is over.
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class AnimationController;
class Image;
}  // namespace kostka

namespace kostka::game {

class pokazWStanie : public Component {
 public:
  Ref<AnimationController> animator;
  std::string stan;
  Ref<GameObject> obiekt;  // active only while the state plays
  Ref<Image> obraz;        // its opacity follows the state's time, up to `alfa`
  float alfa = 1;

  void started() override;
  void frame(float dt) override;

 private:
  void pokaz();
};

}  // namespace kostka::game
