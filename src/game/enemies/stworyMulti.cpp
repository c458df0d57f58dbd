#include "game/enemies/stworyMulti.h"

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

namespace {
const std::string kFolder = "stwory/";  // a mark named "pasywny" makes "stwory/pasywny"
}

void stworyMulti::started() {
  NetworkCallbacks cb;
  // A frame later: the player's own character comes first and keeps the room's first number.
  cb.joinedRoom = [this] { schedule("stworzStwory", 0); };
  Network::of(world()).subscribe(*this, std::move(cb));
}

void stworyMulti::stworzStwory() {
  Network& net = Network::of(world());
  const room::RoomClient& klient = net.client();
  // Only the founder: everyone after finds the room's creatures already there.
  if (klient.players().size() != 1 || klient.masterClientNumber() != klient.localPlayerNumber())
    return;
  GameObject* p = punkty.get();
  if (!p) return;
  for (int i = 0; i < p->transform().childCount(); ++i) {
    Transform& znak = *p->transform().child(i);
    net.instantiateRoomObject(kFolder + znak.gameObject().name, znak.position(), znak.rotation());
  }
}

KOSTKA_REGISTER(stworyMulti) {
  t.field("punkty", &stworyMulti::punkty);
  t.method("stworzStwory", &stworyMulti::stworzStwory);
}

}  // namespace kostka::game
