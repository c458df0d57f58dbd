/*
 * Collects a replicated pick-up for the local character only. The touch is filtered by tag and by
 * ownership of the character's network view, then the slot tables are taken from that character,
 * the pick-up's ownership is claimed and the piece is added. Removal goes through the network
 * helper, either shortly after collection or at the end of the lifetime.
 */
#include "game/building/zbierzItemMulti.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/audio.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/building/zbierzItem.h"
#include "game/core/instalujDaneMulti.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

void zbierzItemMulti::started() {
  // Outside a match the pick-up is the single-player one's alone.
  if (!Network::viewOf(gameObject())) {
    // Returning here also leaves the removal unscheduled, so this component does not end the
    // object's life.
    setEnabled(false);
    return;
  }
  schedule("zniszcz", zbierzItem::kZycie);
}

void zbierzItemMulti::frame(float dt) {
  transform().rotate(Vec3::up(), zbierzItem::kObrot * dt, Space::Self);
}

void zbierzItemMulti::triggerEntered(Collider& other) {
  if (zebrany_ || other.gameObject().tag != "Player") return;
  NetworkView* postac = Network::viewOf(other.gameObject());
  if (!postac || !postac->isMine()) return;
  GameObject& gracz = postac->gameObject();
  m = &gracz;
  instalujDaneMulti* tabele = gracz.component<instalujDaneMulti>();
  if (tabele) {
    tabelaItemow = tabele->tabelaItemow1;
    tabelaItemow2 = tabele->tabelaItemow2;
    tabelaItemowDolna = tabele->tabelaItemowDolna;
  }
  Network& net = Network::of(world());
  // Requested before the removal is scheduled, and only when this client does not own the pick-up
  // already.
  if (NetworkView* v = Network::viewOf(gameObject()); v && !v->isMine())
    v->transferOwnership(net.client().localPlayerNumber());
  if (AudioSource* s = gameObject().component<AudioSource>()) s->play();
  if (budowanie::dodajJedenKawalek(world(), gameObject().tag, tabelaItemow.get(),
                                   tabelaItemow2.get(), tabelaItemowDolna.get())) {
    // Set only once the piece is in. It stops a second touch from adding another during the 0.16
    // seconds before removal, while a failed attempt may be repeated.
    zebrany_ = true;
    schedule("zniszcz", zbierzItem::kPoZebraniu);
  }
}

void zbierzItemMulti::zniszcz() {
  siec::zniszcz(Network::of(world()), gameObject());
}

KOSTKA_REGISTER(zbierzItemMulti) {
  t.field("tabelaItemow2", &zbierzItemMulti::tabelaItemow2);
  t.field("tabelaItemow", &zbierzItemMulti::tabelaItemow);
  t.field("tabelaItemowDolna", &zbierzItemMulti::tabelaItemowDolna);
  t.field("m", &zbierzItemMulti::m);
  t.method("zniszcz", &zbierzItemMulti::zniszcz);
}

}  // namespace kostka::game
