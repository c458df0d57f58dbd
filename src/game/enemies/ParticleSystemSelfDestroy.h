#pragma once
// Removes a particle effect's object once the effect (its child effects included) has
// finished, or as soon as no camera sees it any more.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class ParticleEffect;
}

namespace kostka::game {

class ParticleSystemSelfDestroy : public Component {
 public:
  void started() override;
  void frame(float dt) override;
  void leftView() override;

 private:
  Ref<ParticleEffect> ps;
  bool widziany_ = false;  // a camera saw it at the last frame
};

}  // namespace kostka::game
