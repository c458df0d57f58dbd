/*
 * A one-shot timer that destroys its object, choosing between network-wide and local removal when
 * the timer fires, not when it starts.
 */
#include "game/enemies/zniszcz.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

void zniszcz::started() {
  if (multi) pv = Network::viewOf(gameObject());
  schedule("zniszczObiekt", czasDoZniszczenia);
}

void zniszcz::zniszczObiekt() {
  if (multi) {
    // The owner's timer removes it everywhere; every other copy goes only here.
    if (NetworkView* v = pv.get(); v && v->isMine()) {
      // Returns at once so that the local destroy below doesn't run as well. A replicated object
      // without a view falls through to it.
      siec::zniszcz(Network::of(world()), gameObject());
      return;
    }
  }
  world().destroy(gameObject());
}

KOSTKA_REGISTER(zniszcz) {
  t.field("czasDoZniszczenia", &zniszcz::czasDoZniszczenia);
  t.field("multi", &zniszcz::multi);
  t.field("pv", &zniszcz::pv);
  t.method("zniszczObiekt", &zniszcz::zniszczObiekt);
}

}  // namespace kostka::game
