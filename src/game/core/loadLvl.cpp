#include "game/core/loadLvl.h"

#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/klientPokoju.h"
#include "platform/room/client.h"

namespace kostka::game {

void loadLvl::load() {
  if (room::RoomClient* klient = klientPokoju;
      klient && klient->connectionState() != room::ConnectionState::Disconnected)
    klient->disconnect();
  world().loadScene(0);
}

KOSTKA_REGISTER(loadLvl) {
  t.method("load", &loadLvl::load);
}

}  // namespace kostka::game
