#pragma once
// The match's shared vehicles. The first player in a room (its master client) creates one
// room-owned vehicle at each child of this object, from the template of the same name as the
// child ("pojazdy/samochod" at the child "samochod"); they stay when that player leaves, and
// players joining later receive them with the room.
#include <string>

#include "engine/component.h"

namespace kostka::game {

class pojazdyMulti : public Component {
 public:
  std::string folder = "pojazdy/";

  void started() override;
  void stworzPojazdy();
};

}  // namespace kostka::game
