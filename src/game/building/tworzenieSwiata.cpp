/*
 * Turns one press on the building surface into a placement or a removal. pointerDown notes the
 * point and starts the timer, frame advances it, and at half a second the hold sets zniszczKlocek
 * and calls zniszczDanyKlocek; a release that was not a drag calls postaw. While zniszczKlocek is
 * set, postaw builds nothing, and the scheduled przestanNiszczyc clears it.
 */
#include "game/building/tworzenieSwiata.h"

#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/building/zbierzItem.h"
#include "game/core/dane.h"
#include "game/core/komunikat.h"

namespace kostka::game {

using globalData::dane;

void tworzenieSwiata::frame(float dt) {
  budowanie::odliczajUsuwanie(*this, dt);
}

void tworzenieSwiata::pointerDown(const PointerEvent& e) {
  if (!budowanie::budujacyNacisk(e)) return;
  punktNacisku_ = e.position;
  odliczajCzas = true;
}

void tworzenieSwiata::pointerUp(const PointerEvent& e) {
  if (!budowanie::budujacyNacisk(e)) return;
  if (budowanie::puszczonoStukniecie(*this, e.dragged)) postaw(e.position);
}

void tworzenieSwiata::zagraj(size_t klip) {
  if (AudioSource* s = aSource.get(); s && klip < aClips.size()) s->playOnce(aClips[klip], 1);
}

// Uses the point where the press went down, not where the pointer is when the hold runs out. An
// object without "c_" in its name is left standing.
void tworzenieSwiata::zniszczDanyKlocek() {
  if (auto hit = budowanie::promienZEkranu(world(), punktNacisku_);
      hit && budowanie::czyPostawiony(hit->object->name)) {
    // The pick-up is made first, while the hit object's tag and position can still be read; for a
    // composite piece the object destroyed afterwards is the root, not the part hit.
    GameObject* zebranie = world().instantiate("szescianyDoZebrania/" + hit->object->tag,
                                               hit->transform().position(), Quat{});
    if (zebranie)
      if (zbierzItem* z = zebranie->component<zbierzItem>()) z->setEnabled(true);
    zagraj(1);
    world().destroy(budowanie::doUsuniecia(*hit));
  }
  // Scheduled even when nothing was removed, because the hold has already set zniszczKlocek and
  // placing would otherwise stay blocked.
  schedule("przestanNiszczyc", budowanie::kPrzerwaPoUsunieciu);
}

void tworzenieSwiata::przestanNiszczyc() {
  // Cleared rather than flipped: a second removal in the same frame must not leave it stuck.
  zniszczKlocek = false;
}

void tworzenieSwiata::powiedz(const char* tekst) {
  if (komunikat* k = komunikatBudowania.get()) k->pokaz(tekst);
}

void tworzenieSwiata::postaw(Vec3 punktEkranu) {
  dane& d = dane::of(world());
  if (zniszczKlocek) return;
  auto hit = budowanie::promienZEkranu(world(), punktEkranu);
  bool wDrodze = false;  // the piece would have stood where the player is
  if (!hit) {
    powiedz("NOTHING TO BUILD ON THERE");
  } else if (!budowanie::postawZPaska(
                 world(), toggles, d.obrotItemu, nazwaSzescianu, [&]() -> GameObject* {
                   // A tap on ground at height 0 gives a centre at 1.25; a tap on that piece's top
                   // face then gives 1.25 + 2.5 = 3.75.
                   const Vec3 miejsce = budowanie::miejsceNowego(*hit);
                   if (budowanie::miejsceZajetePrzezGracza(world(), miejsce)) {
                     // postawZPaska returns false for several reasons, so this one is noted to
                     // pick the right message below.
                     wDrodze = true;
                     return nullptr;
                   }
                   zagraj(0);
                   Transform* rodzic = swiat ? &swiat->transform() : nullptr;
                   GameObject* nowy =
                       world().instantiate("szesciany/" + nazwaSzescianu, miejsce, Quat{}, rodzic);
                   proxy = nowy;
                   // The single-player panel follows and turns this object, so it is set before
                   // postawZPaska opens the panel.
                   if (nowy && budowanie::czyObrotowy(nowy->tag)) d.stworzonyItem = nowy;
                   return nowy;
                 })) {
    // With the rotation panel open the panel itself is the answer.
    GameObject* panel = d.obrotItemu.get();
    if (wDrodze)
      powiedz("NO ROOM: YOU ARE STANDING THERE");
    else if (!panel || !panel->activeInHierarchy())
      powiedz("CHOOSE A PIECE IN THE INVENTORY");
  }
  // Ends the hold: left running, the timer would reach half a second after a short tap and start a
  // removal at the same point.
  czas = 0;
  odliczajCzas = false;
  zniszczKlocek = false;
}

KOSTKA_REGISTER(tworzenieSwiata) {
  t.field("toggles", &tworzenieSwiata::toggles);
  t.field("swiat", &tworzenieSwiata::swiat);
  t.field("aSource", &tworzenieSwiata::aSource);
  t.field("aClips", &tworzenieSwiata::aClips);
  t.field("wierzcholki", &tworzenieSwiata::wierzcholki);
  t.field("komunikatBudowania", &tworzenieSwiata::komunikatBudowania);
  t.field("nazwaSzescianu", &tworzenieSwiata::nazwaSzescianu);
  t.field("czas", &tworzenieSwiata::czas);
  t.field("odliczajCzas", &tworzenieSwiata::odliczajCzas);
  t.field("zniszczKlocek", &tworzenieSwiata::zniszczKlocek);
  t.field("proxy", &tworzenieSwiata::proxy);
  t.method("zniszczDanyKlocek", &tworzenieSwiata::zniszczDanyKlocek);
  t.method("przestanNiszczyc", &tworzenieSwiata::przestanNiszczyc);
}

}  // namespace kostka::game
