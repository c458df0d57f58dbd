#pragma once
// The pick-up of a building piece in a match, on every client's copy of a replicated pick-up
// tagged with its item name. Only the local player's own character collects it: that client
// takes the pick-up over, adds the piece to its own inventory and removes it for everyone.
// Another player's character walking through it on this client's screen collects nothing here
// (that player's own client does the collecting).
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class zbierzItemMulti : public Component {
 public:
  Ref<GameObject> tabelaItemow2;  // the touching character's slot tables
  Ref<GameObject> tabelaItemow;
  Ref<GameObject> tabelaItemowDolna;
  Ref<GameObject> m;  // the touching character

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;
  void zniszcz();

 private:
  bool zebrany_ = false;
};

}  // namespace kostka::game
