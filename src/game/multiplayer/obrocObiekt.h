#pragma once
// A flag lying in the world (dropped by a dying carrier): it spins, and a player who touches it
// and lacks that flag picks it up; the object then goes on every client.
#include "engine/component.h"

namespace kostka::game {

class mainCharacterCtrlMulti;

class obrocObiekt : public Component {
 public:
  Ref<mainCharacterCtrlMulti> m;  // the character that touched it last

  void frame(float dt) override;
  void triggerEntered(Collider& other) override;

 private:
  void wlaczFlage();
};

}  // namespace kostka::game
