/*
 * Builds and removes pieces for the whole room with the same press handling as in single player.
 * Placing goes through siec::stworzBlok and removal through siec::zniszcz. created finds the
 * character's network view, and started uses it to shut the builder down on characters that are
 * not the local player's. The piece placed last is kept in stworzonyItem, where the match's
 * rotation panel finds it.
 */
#include "game/building/tworzenieSwiataMulti.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/building/zbierzItem.h"
#include "game/building/zbierzItemMulti.h"
#include "game/core/dane.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

using globalData::dane;

void tworzenieSwiataMulti::created() {
  // The character's display may leave the character at its start-up.
  pv_ = Network::viewOf(gameObject());
}

void tworzenieSwiataMulti::started() {
  // Every client holds a copy of every character; only the local player's own one builds.
  NetworkView* v = pv_.get();
  // A character without a view is treated like another player's and loses its builder.
  if (!v || !v->isMine()) {
    // Its surface goes too, or it would catch the local player's taps.
    gameObject().setActive(false);
    world().destroy(*this);
  }
}

void tworzenieSwiataMulti::frame(float dt) {
  budowanie::odliczajUsuwanie(*this, dt);
}

void tworzenieSwiataMulti::pointerDown(const PointerEvent& e) {
  if (!budowanie::budujacyNacisk(e)) return;
  punktNacisku_ = e.position;
  odliczajCzas = true;
}

void tworzenieSwiataMulti::pointerUp(const PointerEvent& e) {
  if (!budowanie::budujacyNacisk(e)) return;
  if (budowanie::puszczonoStukniecie(*this, e.dragged)) postaw(e.position);
}

void tworzenieSwiataMulti::zagraj(size_t klip) {
  if (AudioSource* s = aSource.get(); s && klip < aClips.size()) s->playOnce(aClips[klip], 1);
}

// The object made can carry both collector components: the match one is switched on and the
// single-player one destroyed, so that just one of them handles the pick-up.
void tworzenieSwiataMulti::upuscZebranie(GameObject& trafiony) {
  GameObject* zebranie =
      siec::stworzDoZebrania(Network::of(world()), trafiony.tag, trafiony.transform().position());
  if (!zebranie) return;
  if (auto* z = zebranie->component<zbierzItemMulti>()) z->setEnabled(true);
  if (auto* z = zebranie->component<zbierzItem>()) world().destroy(*z);
}

void tworzenieSwiataMulti::zniszczDanyKlocek() {
  if (auto hit = budowanie::promienZEkranu(world(), punktNacisku_);
      hit && budowanie::czyPostawiony(hit->object->name)) {
    zagraj(1);
    Network& net = Network::of(world());
    GameObject& trafiony = *hit->object;
    // For a composite piece the network view is looked up on the root, while the pick-up's tag and
    // position come from the part that was hit.
    GameObject& cel = budowanie::doUsuniecia(*hit);
    NetworkView* v = cel.component<NetworkView>();
    const bool kompozyt = &cel != &trafiony;
    if (v && v->isMine()) {
      // The pick-up comes before the removal because it is made from the tag and position of the
      // piece.
      upuscZebranie(trafiony);
      siec::zniszcz(net, cel);
    } else if (v) {
      // Another player's piece: taken over and removed, with no pick-up for the remover.
      v->transferOwnership(net.client().localPlayerNumber());
      // A composite piece is removed straight after the takeover call; a single one only if its
      // view now reports the local player as owner.
      if (kompozyt || v->isMine()) siec::zniszcz(net, cel);
    }
  }
  // Runs also when nothing was hit or the piece has no view, so that the block on placing ends.
  schedule("przestanNiszczyc", budowanie::kPrzerwaPoUsunieciu);
}

void tworzenieSwiataMulti::przestanNiszczyc() {
  zniszczKlocek = false;
}

void tworzenieSwiataMulti::postaw(Vec3 punktEkranu) {
  if (zniszczKlocek) return;
  if (auto hit = budowanie::promienZEkranu(world(), punktEkranu)) {
    Network& net = Network::of(world());
    // The result is not used: unlike in single player, a tap that places nothing shows no notice.
    budowanie::postawZPaska(world(), toggles, obrotItemu, nazwaSzescianu, [&]() -> GameObject* {
      // Never where a player stands: the piece would shove them.
      if (budowanie::miejsceZajetePrzezGracza(world(), budowanie::miejsceNowego(*hit)))
        return nullptr;
      zagraj(0);
      GameObject* nowy = siec::stworzBlok(net, nazwaSzescianu, budowanie::miejsceNowego(*hit));
      // On a face of another piece it joins the built world.
      if (nowy && swiat && budowanie::czyPostawiony(hit->object->name))
        nowy->transform().setParent(&swiat->transform(), true);
      // Stored whether or not the piece turns, and as null when creation failed, so
      // obrotItemuMulti works on the latest piece created rather than an earlier one.
      stworzonyItem = nowy;
      return nowy;
    });
  }
  // A tap of 0.2 seconds must not leave the timer running, or the hold would complete 0.3 seconds
  // later and start a removal.
  czas = 0;
  odliczajCzas = false;
  zniszczKlocek = false;
}

KOSTKA_REGISTER(tworzenieSwiataMulti) {
  t.field("toggles", &tworzenieSwiataMulti::toggles);
  t.field("swiat", &tworzenieSwiataMulti::swiat);
  t.field("aSource", &tworzenieSwiataMulti::aSource);
  t.field("aClips", &tworzenieSwiataMulti::aClips);
  t.field("wierzcholki", &tworzenieSwiataMulti::wierzcholki);
  t.field("obrotItemu", &tworzenieSwiataMulti::obrotItemu);
  t.field("stworzonyItem", &tworzenieSwiataMulti::stworzonyItem);
  t.field("nazwaSzescianu", &tworzenieSwiataMulti::nazwaSzescianu);
  t.field("czas", &tworzenieSwiataMulti::czas);
  t.field("odliczajCzas", &tworzenieSwiataMulti::odliczajCzas);
  t.field("zniszczKlocek", &tworzenieSwiataMulti::zniszczKlocek);
  t.method("zniszczDanyKlocek", &tworzenieSwiataMulti::zniszczDanyKlocek);
  t.method("przestanNiszczyc", &tworzenieSwiataMulti::przestanNiszczyc);
}

}  // namespace kostka::game
