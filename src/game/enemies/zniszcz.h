#pragma once
// Removes a spawned object a set time after it starts. A replicated object of a match
// (`multi`) is removed for every client by its owner and only locally by the others.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class NetworkView;
}

namespace kostka::game {

class zniszcz : public Component {
 public:
  float czasDoZniszczenia = 5;  // seconds to live
  bool multi = false;           // a replicated object of the room service
  Ref<NetworkView> pv;          // its view, found at start-up when `multi` is set

  void started() override;

  void zniszczObiekt();
};

}  // namespace kostka::game
