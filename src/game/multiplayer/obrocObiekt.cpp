/*
 * Turns the flag a quarter turn a second and gives it to the player who touches it: triggerEntered
 * stores the character in m and takes over the object, then wlaczFlage puts the flag in hand and
 * destroys the object over the network.
 */
#include "game/multiplayer/obrocObiekt.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {
namespace {

constexpr float kStopniNaSekunde = 90;

}  // namespace

void obrocObiekt::frame(float dt) {
  transform().rotate(Vec3::up(), kStopniNaSekunde * dt, Space::World);
}

void obrocObiekt::triggerEntered(Collider& other) {
  GameObject& kto = other.gameObject();
  m = Ref<mainCharacterCtrlMulti>(kto.component<mainCharacterCtrlMulti>());
  if (!kto.compareTag("Player")) return;
  Network& net = Network::of(world());
  // Ownership is requested before wlaczFlage destroys the object, and only if another player holds
  // it.
  if (NetworkView* v = gameObject().component<NetworkView>();
      v && v->ownerNumber() != net.client().localPlayerNumber())
    v->transferOwnership(net.client().localPlayerNumber());
  wlaczFlage();
}

void obrocObiekt::wlaczFlage() {
  mainCharacterCtrlMulti* postac = m.get();
  if (!postac) return;
  const bool niebieska = gameObject().name.find("niebieska") != std::string::npos;
  const int ta = niebieska ? 1 : 0, druga = niebieska ? 0 : 1;
  if (postac->pokazujeFlage(ta)) return;  // the own team's flag is always in hand already
  postac->pokazFlage(ta, true);
  // Taking the blue flag gives 1, or 2 if the red one is already in hand.
  postac->flagaAktywna = postac->pokazujeFlage(druga) ? 2 : ta;
  siec::zniszcz(Network::of(world()), gameObject());
}

KOSTKA_REGISTER(obrocObiekt) {
  t.field("m", &obrocObiekt::m);
}

}  // namespace kostka::game
