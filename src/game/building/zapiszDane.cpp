/*
 * Copies the container's children into saved records and builds them again from those records. A
 * load runs in two delayed steps: zaladujDane replaces the children, then infoUpdate enables the
 * player's capsule and hands the pieces over for static drawing. Both are scheduled by their
 * registered names, so those strings must match the registration at the end. Neighbour snapping is
 * held off through a counter shared across the world while pieces are made.
 */
#include "game/building/zapiszDane.h"

#include <unordered_map>

#include "engine/physics/character_capsule.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/building/przyblizSzescian.h"
#include "game/building/zapisSwiata.h"
#include "game/core/komunikat.h"

namespace kostka::game {

void zapiszDane::started() {
  // Without a saved count nothing is scheduled, and the yard keeps the pieces it opened with.
  if (world().profile().has(std::string(zapisSwiata::kLiczba)))
    schedule("zaladujDane", kOpoznienieWczytania);
}

void zapiszDane::zapiszDanePolozenie() {
  std::vector<zapisSwiata::Rekord> rekordy;
  rekordy.reserve(size_t(transform().childCount()));
  for (Transform* c : transform().children()) {
    if (c->gameObject().destroyed()) continue;
    // The tag serves as the piece name, and only the turn about the vertical axis is kept; any
    // other tilt is not saved.
    rekordy.push_back({c->gameObject().tag, c->position(), c->euler().y});
  }
  const bool zapisano = zapisSwiata::zapisz(world().profile(), rekordy);
  if (komunikat* k = komunikatZapisu.get()) k->pokaz(zapisano ? "WORLD SAVED" : "SAVE FAILED");
}

// Leaves the record's name and position in the component's fields, so after a load they show the
// last piece made.
static void zaladujJeden(zapiszDane& z, const zapisSwiata::Rekord& r, const TemplateRef& szablon) {
  z.rS = r.nazwa;
  z.x = r.pozycja.x;
  z.y = r.pozycja.y;
  z.z = r.pozycja.z;
  // Made turned as saved: the same pose as made straight and turned after, but the colliders and
  // renderers never see a move, so nothing is brought up to date again at the next step.
  z.world().instantiate(szablon, r.pozycja, Quat::euler({0, r.yObrot, 0}), &z.transform());
}

static TemplateRef szablonSzescianu(std::string_view nazwa) {
  return TemplateRef{"szesciany/" + std::string(nazwa)};
}

void zapiszDane::zaladujDane() {
  // The present children go first, so that a load replaces the world instead of adding a second
  // copy to it.
  for (Transform* c : transform().children())
    if (!c->gameObject().destroyed()) world().destroy(c->gameObject());
  // Saved pieces stand where they were saved, without the neighbour snap of a fresh one.
  ++przyblizSzescian::wstrzymane(world());
  // A world holds few kinds: each one's template path is made once.
  std::unordered_map<std::string, TemplateRef> szablony;
  for (const zapisSwiata::Rekord& r : zapisSwiata::wczytaj(world().profile())) {
    auto it = szablony.find(r.nazwa);
    if (it == szablony.end()) it = szablony.emplace(r.nazwa, szablonSzescianu(r.nazwa)).first;
    zaladujJeden(*this, r, it->second);
  }
  // A counter rather than a flag, so each raise needs its matching drop; a missed one would leave
  // snapping off for later pieces.
  --przyblizSzescian::wstrzymane(world());
  schedule("infoUpdate", kOpoznieniePoWczytaniu);
}

bool zapiszDane::zaladujDanySzescian(std::string nazwa, int i) {
  auto r = zapisSwiata::rekord(world().profile(), i);
  // The caller's name must match the stored one, so an index that now holds another piece creates
  // nothing.
  if (!r || r->nazwa != nazwa) return false;
  ++przyblizSzescian::wstrzymane(world());
  zaladujJeden(*this, *r, szablonSzescianu(r->nazwa));
  --przyblizSzescian::wstrzymane(world());
  return true;
}

void zapiszDane::infoUpdate() {
  if (GameObject* gracz = world().findWithTag("Player"))
    if (CharacterCapsule* c = gracz->component<CharacterCapsule>()) c->setEnabled(true);
  // Rebuilt from scratch on each run, so pieces from an earlier run do not linger in the list.
  gos.clear();
  std::vector<GameObject*> obiekty;
  for (Transform* c : transform().children()) {
    if (c->gameObject().destroyed()) continue;
    gos.emplace_back(&c->gameObject());
    obiekty.push_back(&c->gameObject());
  }
  combineStatic(gameObject(), obiekty);
}

KOSTKA_REGISTER(zapiszDane) {
  t.field("x", &zapiszDane::x);
  t.field("y", &zapiszDane::y);
  t.field("z", &zapiszDane::z);
  t.field("rS", &zapiszDane::rS);
  t.field("gos", &zapiszDane::gos);
  t.field("komunikatZapisu", &zapiszDane::komunikatZapisu);
  t.method("zapiszDanePolozenie", &zapiszDane::zapiszDanePolozenie);
  t.method("zaladujDane", &zapiszDane::zaladujDane);
  t.method("infoUpdate", &zapiszDane::infoUpdate);
  t.method("zaladujDanySzescian", &zapiszDane::zaladujDanySzescian);
}

}  // namespace kostka::game
