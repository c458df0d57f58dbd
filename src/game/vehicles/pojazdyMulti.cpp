/*
 * On joining a room, the master client goes through this object's children and creates a
 * room-owned vehicle at each one whose template is not yet in the room.
 */
#include "game/vehicles/pojazdyMulti.h"

#include "bridge/network.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void pojazdyMulti::started() {
  NetworkCallbacks cb;
  cb.joinedRoom = [this] { stworzPojazdy(); };
  Network::of(world()).subscribe(*this, std::move(cb));
}

void pojazdyMulti::stworzPojazdy() {
  Network& net = Network::of(world());
  room::RoomClient& klient = net.client();
  if (!klient.isMasterClient()) return;
  for (Transform* miejsce : transform().children()) {
    const std::string szablon = folder + miejsce->gameObject().name;
    // Compares template names, so running this again doesn't duplicate a vehicle: for the child
    // "samochod" it looks for a view made from "pojazdy/samochod".
    bool jest = false;
    for (int32_t v : klient.views())
      if (const room::View* w = klient.findView(v); w && w->templateName == szablon) jest = true;
    if (!jest) net.instantiateRoomObject(szablon, miejsce->position(), miejsce->rotation());
  }
}

KOSTKA_REGISTER(pojazdyMulti) {
  t.field("folder", &pojazdyMulti::folder);
  t.method("stworzPojazdy", &pojazdyMulti::stworzPojazdy);
}

}  // namespace kostka::game
