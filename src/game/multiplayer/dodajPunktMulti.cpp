/*
 * Checks a character entering the trigger for local ownership, team, matching base name and the
 * carried flag, then empties that hand slot and adds the team's point.
 */
#include "game/multiplayer/dodajPunktMulti.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

void dodajPunktMulti::triggerEntered(Collider& other) {
  GameObject& kto = other.gameObject();
  if (!kto.compareTag("Player")) return;
  auto* m = kto.component<mainCharacterCtrlMulti>();
  NetworkView* v = kto.component<NetworkView>();
  if (!m || !v || !v->isMine()) return;
  Network& net = Network::of(world());
  const room::Player* wlasciciel = net.client().findPlayer(v->ownerNumber());
  // An owner no longer found in the room gives -1, which matches neither base.
  const int druzyna = wlasciciel ? siec::liczba(wlasciciel->properties, siec::kKolorFlagi) : -1;
  // The red team delivers the blue flag (hand child 1) at "red", blue the red one at "blue".
  int flaga;
  if (druzyna == 0 && gameObject().name == siec::kCzerwoni)
    flaga = 1;
  else if (druzyna == 1 && gameObject().name == siec::kNiebiescy)
    flaga = 0;
  else
    return;
  // Hiding the flag below makes a repeated entry stop here, so one delivery scores once.
  if (!m->pokazujeFlage(flaga)) return;
  m->pokazFlage(flaga, false);
  // A red carrier (0) still showing child 0 gets 0; with that hidden too it gets 3, the
  // empty-hands value upuscFlagi also sets.
  m->flagaAktywna = m->pokazujeFlage(druzyna) ? druzyna : 3;
  siec::punktDruzyny(net, druzyna);
}

KOSTKA_REGISTER(dodajPunktMulti) {}

}  // namespace kostka::game
