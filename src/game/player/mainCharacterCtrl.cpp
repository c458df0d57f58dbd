/*
 * Ties the movement functions of ruchPostaci to this component, which holds the state they work
 * on. Each physics step moves the capsule and then checks the height. A jump or the jetpack sets
 * the limit of the lift and starts lecDoGory, which raises the character over the following
 * frames.
 */
#include "game/player/mainCharacterCtrl.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "game/core/dane.h"
#include "game/player/ruchPostaci.h"

namespace kostka::game {

using globalData::dane;

void mainCharacterCtrl::activated() {
  _rBody = gameObject().component<CharacterCapsule>();
  // A new appearance of the character starts the per-level statistics.
  auto& profil = world().profile();
  profil.setInt("expGained", 0);
  profil.setInt("coinsEarned", 0);
  profil.setInt("killedEnemies", 0);
}

void mainCharacterCtrl::physicsStep(float dt) {
  dane& d = dane::of(world());
  ruchPostaci::krok(*this, d.animatorGlownejPostaci.get(), true, dt);
  // Passes the current health negated, 40 as -40, so the change covers all that is left.
  if (transform().position().y <= d.ponizejPowierzchni) d.hpGracza(-d.hpWartosc);
}

void mainCharacterCtrl::podskok() {
  ruchPostaci::podskok(*this);
}
void mainCharacterCtrl::jetpack() {
  ruchPostaci::jetpack(*this);
}
Routine mainCharacterCtrl::lecDoGory() {
  // At 60 frames a second 0.5 adds about 0.0083 to yPos per frame, so a jump with limit 0.3 rises
  // for roughly 0.6 seconds.
  return ruchPostaci::lecDoGory(*this, 0.5f);
}

void mainCharacterCtrl::zatrzymajPoSmierci() {
  if (GameObject* kamera = cameraDie.get()) kamera->setActive(true);
  if (GameObject* ui = UIGry.get()) ui->setActive(false);
  setEnabled(false);
}

KOSTKA_REGISTER(mainCharacterCtrl) {
  t.field("_speedMovement", &mainCharacterCtrl::_speedMovement);
  t.field("mainCamera", &mainCharacterCtrl::mainCamera);
  t.field("rotateSpeed", &mainCharacterCtrl::rotateSpeed);
  t.field("skok", &mainCharacterCtrl::skok);
  t.field("jetpackBool", &mainCharacterCtrl::jetpackBool);
  t.field("cameraDie", &mainCharacterCtrl::cameraDie);
  t.field("UIGry", &mainCharacterCtrl::UIGry);
  t.field("yPos", &mainCharacterCtrl::yPos);
  t.field("wartoscPodskoku", &mainCharacterCtrl::wartoscPodskoku);
  t.field("koniecSkoku", &mainCharacterCtrl::koniecSkoku);
  t.method("podskok", &mainCharacterCtrl::podskok);
  t.method("jetpack", &mainCharacterCtrl::jetpack);
  // ruchPostaci starts this routine by name, so the text must match.
  t.method("lecDoGory", &mainCharacterCtrl::lecDoGory);
}

}  // namespace kostka::game
