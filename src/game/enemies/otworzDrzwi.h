#pragma once
// A swinging door: while the player stands in the doorway (the trigger volume) the leaf is
// turned aside and its blocking colliders are off. It keeps no state: every entry turns it by
// -90 degrees and every exit back by +90.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class BoxCollider;
}

namespace kostka::game {

class otworzDrzwi : public Component {
 public:
  Ref<GameObject> drzwi;  // the door leaf
  Ref<BoxCollider> bc1;
  Ref<BoxCollider> bc2;

  void triggerEntered(Collider& other) override;
  void triggerLeft(Collider& other) override;

 private:
  void obroc(float stopnie, bool blokuje);
};

}  // namespace kostka::game
