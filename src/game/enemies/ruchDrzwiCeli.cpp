/*
 * Each frame turns the animation controller's state and normalized time into an opening fraction,
 * and places the bars at their remembered closed position plus that share of the offset.
 */
#include "game/enemies/ruchDrzwiCeli.h"

#include <algorithm>

#include "engine/media/animator.h"
#include "engine/reflection.h"

namespace kostka::game {

float ruchDrzwiCeli::otwarcie(std::string_view stan, float czas) {
  const float t = std::clamp(czas, 0.0f, 1.0f);
  // For example, t = 0.25 gives 0.0625 * 2.5 = 0.15625, while t = 0.5 gives exactly 0.5.
  const float gladko = t * t * (3 - 2 * t);  // starts and stops softly
  if (stan == "otwieranie") return gladko;
  if (stan == "otwarta") return 1;
  if (stan == "zamykanie") return 1 - gladko;
  return 0;
}

void ruchDrzwiCeli::started() {
  if (GameObject* k = krata.get()) {
    zamknieta_ = k->transform().localPosition();
    znana_ = true;
  }
}

void ruchDrzwiCeli::frame(float) {
  AnimationController* a = anim.get();
  GameObject* k = krata.get();
  // Without the closed position stored by started() there is no base to offset from, so the bars
  // stay untouched.
  if (!a || !k || !znana_) return;
  const float o = otwarcie(a->currentState(), a->normalizedTime());
  k->transform().setLocalPosition(zamknieta_ + przesuniecie * o);
}

KOSTKA_REGISTER(ruchDrzwiCeli) {
  t.field("anim", &ruchDrzwiCeli::anim);
  t.field("krata", &ruchDrzwiCeli::krata);
  t.field("przesuniecie", &ruchDrzwiCeli::przesuniecie);
}

}  // namespace kostka::game
