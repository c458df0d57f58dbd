/*
 * Applies the shared obrot functions to the piece held by the match's builder, reached through
 * tsm, while the icon to charge still comes from dane. Confirming is the same step as in single
 * player; cancelling goes through the room service instead of destroying the object locally.
 */
#include "game/building/obrotItemuMulti.h"

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/building/obrotItemu.h"
#include "game/building/tworzenieSwiataMulti.h"
#include "game/core/dane.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

using globalData::dane;

// Null when no builder is set or it holds no piece; the obrot functions and zrezygnuj check for
// that and then leave pieces alone.
GameObject* obrotItemuMulti::item() const {
  tworzenieSwiataMulti* t = tsm.get();
  return t ? t->stworzonyItem.get() : nullptr;
}

void obrotItemuMulti::started() {
  dane::of(world()).obrotItemu = &gameObject();
  wylacz();
}

void obrotItemuMulti::frame(float) {
  obrot::podazaj(gameObject(), item());
}

void obrotItemuMulti::rotateLeft() {
  obrot::obroc(item(), -90);
}

void obrotItemuMulti::rotateRight() {
  obrot::obroc(item(), 90);
}

void obrotItemuMulti::wylacz() {
  obrot::potwierdz(gameObject());
}

void obrotItemuMulti::zrezygnuj() {
  if (GameObject* i = item()) siec::zniszcz(Network::of(world()), *i);
  gameObject().setActive(false);
}

KOSTKA_REGISTER(obrotItemuMulti) {
  t.field("tsm", &obrotItemuMulti::tsm);
  t.method("rotateLeft", &obrotItemuMulti::rotateLeft);
  t.method("rotateRight", &obrotItemuMulti::rotateRight);
  t.method("wylacz", &obrotItemuMulti::wylacz);
  t.method("zrezygnuj", &obrotItemuMulti::zrezygnuj);
}

}  // namespace kostka::game
