#pragma once
// The creatures of a match's map. The marks below `punkty` stand where creatures live; each
// mark's name is the kind of creature (its template under "stwory/"). The player who founds
// the room creates them for the room as a whole, so they stay when that player leaves and
// later players find them there.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class stworyMulti : public Component {
 public:
  Ref<GameObject> punkty;

  void started() override;
  // Makes the map's creatures for the room, when this client has just founded it.
  void stworzStwory();
};

}  // namespace kostka::game
