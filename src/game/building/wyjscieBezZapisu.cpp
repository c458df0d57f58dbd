/*
 * Decides whether leaving the yard needs a second tap, by comparing the container's living
 * children with a reference list of records. That reference is the saved world when the profile
 * holds a count, else the snapshot made in started. The comparison runs only on a tap while no
 * warning holds, and frame just runs the warning down.
 */
#include "game/building/wyjscieBezZapisu.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/building/zapiszDane.h"
#include "game/core/komunikat.h"
#include "game/core/wczytajScene.h"

namespace kostka::game {

namespace {

std::vector<zapisSwiata::Rekord> rekordyPod(GameObject* swiat) {
  std::vector<zapisSwiata::Rekord> r;
  if (!swiat) return r;
  for (Transform* c : swiat->transform().children())
    if (!c->gameObject().destroyed())
      r.push_back({c->gameObject().tag, c->position(), c->euler().y});
  return r;
}

// The same pieces in the same places, in any order; a turn counts modulo 360.
bool takieSame(std::vector<zapisSwiata::Rekord> a, std::vector<zapisSwiata::Rekord> b) {
  if (a.size() != b.size()) return false;
  // Both lists get the same order, by name and then x, y, z, so they can be compared pair by pair.
  auto porzadek = [](const zapisSwiata::Rekord& p, const zapisSwiata::Rekord& q) {
    return std::tie(p.nazwa, p.pozycja.x, p.pozycja.y, p.pozycja.z) <
           std::tie(q.nazwa, q.pozycja.x, q.pozycja.y, q.pozycja.z);
  };
  std::sort(a.begin(), a.end(), porzadek);
  std::sort(b.begin(), b.end(), porzadek);
  constexpr float kTolerancja = 1e-3f;
  for (size_t i = 0; i < a.size(); ++i) {
    const zapisSwiata::Rekord &p = a[i], &q = b[i];
    // Turns are compared as the shortest angle, because loading folds them with fmod: 270 and -90
    // count as equal.
    if (p.nazwa != q.nazwa || distance(p.pozycja, q.pozycja) > kTolerancja ||
        std::abs(deltaAngle(p.yObrot, q.yObrot)) > 0.01f)
      return false;
  }
  return true;
}

}  // namespace

void wyjscieBezZapisu::started() {
  // Taken at once, before the delayed load replaces the pieces.
  naPoczatku_ = rekordyPod(swiat.get());
}

void wyjscieBezZapisu::frame(float dt) {
  if (pozostalo > 0) pozostalo -= dt;
}

bool wyjscieBezZapisu::zmieniony() const {
  GameObject* s = swiat.get();
  // With no container nothing can be lost, so the exit is not held up.
  if (!s) return false;
  // The saved world is still to be put back: nothing has been built on it yet.
  if (zapiszDane* z = s->component<zapiszDane>(); z && z->isScheduled("zaladujDane")) return false;
  const ProfileStore& p = world().profile();
  const bool zapisany = p.has(std::string(zapisSwiata::kLiczba));
  return !takieSame(rekordyPod(s), zapisany ? zapisSwiata::wczytaj(p) : naPoczatku_);
}

void wyjscieBezZapisu::wyjdz() {
  // While the warning holds, the first test fails and the tap goes straight on to leaving, without
  // comparing again.
  if (pozostalo <= 0 && zmieniony()) {
    pozostalo = kCzasOstrzezenia;
    if (komunikat* k = komunikatWyjscia.get()) k->pokazPrzez(kOstrzezenie, kCzasOstrzezenia);
    return;
  }
  pozostalo = 0;
  if (wczytajScene* w = wyjscie.get()) w->wczytaj();
}

KOSTKA_REGISTER(wyjscieBezZapisu) {
  t.field("swiat", &wyjscieBezZapisu::swiat);
  t.field("komunikatWyjscia", &wyjscieBezZapisu::komunikatWyjscia);
  t.field("wyjscie", &wyjscieBezZapisu::wyjscie);
  t.field("pozostalo", &wyjscieBezZapisu::pozostalo);
  t.method("wyjdz", &wyjscieBezZapisu::wyjdz);
}

}  // namespace kostka::game
