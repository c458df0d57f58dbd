/*
 * Runs a pick-up from its start to its removal: it schedules its own end, turns each frame, and on
 * the player's touch offers its piece to the three slot tables held in the game state.
 */
#include "game/building/zbierzItem.h"

#include "engine/media/audio.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/core/dane.h"

namespace kostka::game {

using globalData::dane;

void zbierzItem::started() {
  schedule("zniszcz", kZycie);
}

void zbierzItem::frame(float dt) {
  transform().rotate(Vec3::up(), kObrot * dt, Space::Self);
}

void zbierzItem::triggerEntered(Collider& other) {
  dane& d = dane::of(world());
  if (other.gameObject().tag != "Player") return;
  if (AudioSource* s = gameObject().component<AudioSource>()) s->play();
  // If the piece is not added, the pick-up stays and can be tried again on another touch until its
  // lifetime ends.
  if (budowanie::dodajJedenKawalek(world(), gameObject().tag, d.tabelaItemow.get(),
                                   d.tabelaItemow2.get(), d.tabelaItemowDolna.get()))
    schedule("zniszcz", kPoZebraniu);
}

void zbierzItem::zniszcz() {
  world().destroy(gameObject());
}

KOSTKA_REGISTER(zbierzItem) {
  t.method("zniszcz", &zbierzItem::zniszcz);
}

}  // namespace kostka::game
