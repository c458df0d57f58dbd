#include "game/multiplayer/polaczZdanymPokojem.h"

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::game {

void polaczZdanymPokojem::polacz() {
  // The room keeps its own mode; a full or vanished room is refused by the service.
  if (Label* l = nazwaPokoju.get()) Network::of(world()).client().joinRoom(l->text);
}

KOSTKA_REGISTER(polaczZdanymPokojem) {
  t.field("nazwaPokoju", &polaczZdanymPokojem::nazwaPokoju);
  t.method("polacz", &polaczZdanymPokojem::polacz);
}

}  // namespace kostka::game
