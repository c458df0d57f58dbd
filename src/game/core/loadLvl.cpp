#include "game/core/loadLvl.h"

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "platform/room/client.h"

namespace kostka::game {

// Leaving for the menu leaves the room service too (after a match, or from the stats screen).
void loadLvl::load() {
  room::RoomClient& klient = Network::of(world()).client();
  if (klient.connectionState() != room::ConnectionState::Disconnected) klient.disconnect();
  world().loadScene(0);
}

KOSTKA_REGISTER(loadLvl) {
  t.method("load", &loadLvl::load);
}

}  // namespace kostka::game
