/*
 * A coin that pays once when the player's collider enters its trigger; pick-up calls zniszcz()
 * directly, while the timer reaches it by its registered name.
 */
#include "game/enemies/zbieranieCtrl.h"

#include "engine/physics/collider.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/profil.h"

namespace kostka::game {

using globalData::dane;

void zbieranieCtrl::started() {
  schedule("zniszcz", kCzasZycia);
}

void zbieranieCtrl::triggerEntered(Collider& other) {
  // Several colliders of the character may reach the coin before it is gone: it pays once.
  if (zebrana_ || other.gameObject().tag != "Player") return;
  zebrana_ = true;
  ProfileStore& p = world().profile();
  // The coin is booked twice: in the stored profile's earned total and in the world's game state.
  p.setInt(profil::kCoinsEarned, profil::suma(p.getInt(profil::kCoinsEarned), 1));
  dane::of(world()).kolekcjaMonet(1);
  // The sound is optional: with no controller the coin is still paid and removed.
  if (instalujDane* c = dane::of(world()).gameCtrl.get()) c->wlaczDzwiek(kDzwiekMonety);
  zniszcz();
}

void zbieranieCtrl::zniszcz() {
  world().destroy(gameObject());
}

KOSTKA_REGISTER(zbieranieCtrl) {
  t.method("zniszcz", &zbieranieCtrl::zniszcz);
}

}  // namespace kostka::game
