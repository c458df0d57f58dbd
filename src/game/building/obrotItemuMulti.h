#pragma once
// The rotation panel of a match: the single-player panel's rules on the piece the match's
// builder has just placed, whose cancel removes the piece for every client.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class tworzenieSwiataMulti;

class obrotItemuMulti : public Component {
 public:
  Ref<tworzenieSwiataMulti> tsm;

  void started() override;
  void frame(float dt) override;

  void rotateLeft();
  void rotateRight();
  void wylacz();
  void zrezygnuj();

 private:
  GameObject* item() const;
};

}  // namespace kostka::game
