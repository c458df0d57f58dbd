#pragma once
// Removes a spawned object a set time after it starts. A replicated object of a match
// (`multi`) is removed for every client by its owner and only locally by the others.
#include <functional>

#include "engine/component.h"

namespace kostka::game {

class zniszcz : public Component {
 public:
  float czasDoZniszczenia = 5;  // seconds to live
  bool multi = false;           // a replicated object of the room service

  // How a match removes a replicated object: true when this client owns it and has asked the
  // room service to remove it everywhere; false leaves the local copy to go alone. Set by the
  // multiplayer code while a match runs; unset, every copy is removed locally.
  static inline std::function<bool(GameObject&)> zniszczWPokoju;

  void started() override;

  void zniszczObiekt();
};

}  // namespace kostka::game
