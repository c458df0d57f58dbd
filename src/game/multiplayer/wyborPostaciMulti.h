#pragma once
// The character choice screen of the match menu: a tap on one of the numbered models stores
// its number as the skin the networked character wears ("wyborPostaci"), with a sound, a
// reaction of the model and the marker moved under it.
#include "engine/component.h"

namespace kostka {
class AnimationController;
class AudioSource;
}  // namespace kostka

namespace kostka::game {

class wyborPostaciMulti : public Component {
 public:
  Ref<GameObject> wyborPostaci;  // the marker
  Ref<AnimationController> anim;
  Ref<AudioSource> aSource;

  void started() override;
  void pointerDown(const PointerEvent& e) override;
  void podstawowaAnim();
};

}  // namespace kostka::game
