/*
 * Fires by named routines. A start method launches a routine that gathers the muzzles of the rig
 * in `robot`, creates a shot at each with a wait in between, and then starts itself again by name.
 * This goes on until przestanStrzelac(), or until a pass finds no muzzle, which the tank routine
 * does not test for. The bomb is a single drop held back by canShoot. setTarget() and
 * setTargetTank() turn muzzles, and strzal() reads a muzzle's pose at the moment of the shot, so
 * aim and fire meet only in the transforms.
 */
#include "game/vehicles/strzelanieZrobota_multi.h"

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {
namespace {

constexpr const char* kNaboj = "naboj";
constexpr const char* kBlysk = "FxMachinecunMuzzleFlash";
constexpr const char* kRakieta = "MissilePodMissileMulti";
constexpr const char* kBomba = "bronie/granat";

}  // namespace

// The pose is read once, so the projectile and its flash share one place and angle.
void strzelanieZrobota_multi::strzal(GameObject& lufa, bool zBlyskiem, const char* pocisk) {
  Network& net = Network::of(world());
  const Vec3 p = lufa.transform().position();
  const Quat q = lufa.transform().rotation();
  siec::stworzPocisk(net, pocisk, p, q);
  if (zBlyskiem) siec::stworzPocisk(net, kBlysk, p, q);
}

// Null when there is no rig, when it has no child, or when that child has none; callers test for
// it. Each childCount() check must stay ahead of the child(0) it guards.
Transform* strzelanieZrobota_multi::lufaCzolgu() const {
  GameObject* rig = robot.get();
  if (!rig || rig->transform().childCount() == 0) return nullptr;
  Transform* lufy = rig->transform().child(0);
  return lufy->childCount() > 0 ? lufy->child(0) : nullptr;
}

void strzelanieZrobota_multi::strzelajZbroni() {
  startRoutine("shooting");
}

void strzelanieZrobota_multi::strzelajZf16() {
  startRoutine("f16minigun");
}

void strzelanieZrobota_multi::startRockets() {
  startRoutine("rockets");
}

void strzelanieZrobota_multi::strzelajZczolgu() {
  startRoutine("tankShoot");
}

// A routine stopped in its wait does not reach the startRoutine() at its end, which breaks the
// chain of cycles.
void strzelanieZrobota_multi::przestanStrzelac() {
  stopAllRoutines();
}

// Each routine fires one cycle, then starts a fresh copy of itself.
// A rig without muzzles ends the fire (a fresh copy would start again at once, forever).
Routine strzelanieZrobota_multi::shooting() {
  // The muzzles are collected as Refs because the loop below waits between shots: each one is
  // tested again at its turn, and one that is gone is skipped while its wait still passes. Four
  // muzzles make a cycle of about 4 x 0.05 = 0.2 s.
  std::vector<Ref<GameObject>> lufy;
  if (GameObject* rig = robot.get())
    for (Transform* dzialo : rig->transform().children())
      if (dzialo->childCount() > 0) lufy.emplace_back(dzialo->child(0)->gameObject());
  for (const Ref<GameObject>& lufa : lufy) {
    if (lufa) strzal(*lufa, true, kNaboj);
    co_await seconds(0.05f);
  }
  if (!lufy.empty()) startRoutine("shooting");
}

Routine strzelanieZrobota_multi::f16minigun() {
  std::vector<Ref<GameObject>> lufy;
  // child(1) is read, so the rig needs at least two children; otherwise the list stays empty and
  // the fire ends after this pass.
  if (GameObject* rig = robot.get(); rig && rig->transform().childCount() > 1)
    for (Transform* lufa : rig->transform().child(1)->children())
      lufy.emplace_back(lufa->gameObject());
  for (const Ref<GameObject>& lufa : lufy) {
    if (lufa) strzal(*lufa, true, kNaboj);
    co_await seconds(0.1f);
  }
  if (!lufy.empty()) startRoutine("f16minigun");
}

Routine strzelanieZrobota_multi::rockets() {
  std::vector<Ref<GameObject>> lufy;
  if (GameObject* rig = robot.get(); rig && rig->transform().childCount() > 1)
    for (Transform* lufa : rig->transform().child(1)->children())
      lufy.emplace_back(lufa->gameObject());
  for (const Ref<GameObject>& lufa : lufy) {
    // Same muzzles as f16minigun(), but without a flash and five times slower.
    if (lufa) strzal(*lufa, false, kRakieta);
    co_await seconds(0.5f);
  }
  if (!lufy.empty()) startRoutine("rockets");
}

Routine strzelanieZrobota_multi::tankShoot() {
  if (Transform* lufa = lufaCzolgu()) strzal(lufa->gameObject(), true, kNaboj);
  // The wait stands outside the muzzle test, so a rig without a muzzle still goes round only every
  // half second.
  co_await seconds(0.5f);
  startRoutine("tankShoot");
}

void strzelanieZrobota_multi::zrzucBombe() {
  if (!canShoot) return;
  Transform* luk = lufaCzolgu();
  if (!luk) return;
  // Locked only once a muzzle is found, so a failed lookup does not cost the player the drop.
  // resetBtnBomb() unlocks it.
  canShoot = false;
  siec::stworzRzucany(Network::of(world()), kBomba, luk->position(), luk->rotation());
  schedule("resetBtnBomb", 2);
}

void strzelanieZrobota_multi::resetBtnBomb() {
  canShoot = true;
}

void strzelanieZrobota_multi::setTarget(bool x, Ref<GameObject> target) {
  GameObject* rig = robot.get();
  if (!rig) return;
  // Counts only guns that have a muzzle: with a first child lacking one, the second child is gun 0
  // and rests turned by 180 degrees.
  int i = 0;
  for (Transform* dzialo : rig->transform().children()) {
    if (dzialo->childCount() == 0) continue;
    Transform* lufa = dzialo->child(0);
    // Aims once per call, so a moving target needs repeated calls. With x set but no target, the
    // muzzle keeps its angle.
    if (x && target)
      lufa->lookAt(target->transform().position());
    else if (!x)
      lufa->setLocalEuler(i == 0 ? Vec3{0, 180, 0} : Vec3{0, 0, 0});
    ++i;
  }
}

void strzelanieZrobota_multi::setTargetTank(bool x, Ref<GameObject> target) {
  Transform* lufa = lufaCzolgu();
  if (!lufa) return;
  if (x && target)
    lufa->lookAt(target->transform().position());
  else if (!x)
    lufa->setLocalEuler({0, 0, 90});
}

// The routine names and resetBtnBomb must stay the same strings that startRoutine() and schedule()
// use above.
KOSTKA_REGISTER(strzelanieZrobota_multi) {
  t.field("robot", &strzelanieZrobota_multi::robot);
  t.field("canShoot", &strzelanieZrobota_multi::canShoot);
  t.method("strzelajZbroni", &strzelanieZrobota_multi::strzelajZbroni);
  t.method("strzelajZf16", &strzelanieZrobota_multi::strzelajZf16);
  t.method("startRockets", &strzelanieZrobota_multi::startRockets);
  t.method("strzelajZczolgu", &strzelanieZrobota_multi::strzelajZczolgu);
  t.method("zrzucBombe", &strzelanieZrobota_multi::zrzucBombe);
  t.method("przestanStrzelac", &strzelanieZrobota_multi::przestanStrzelac);
  t.method("resetBtnBomb", &strzelanieZrobota_multi::resetBtnBomb);
  t.method("setTarget", &strzelanieZrobota_multi::setTarget);
  t.method("setTargetTank", &strzelanieZrobota_multi::setTargetTank);
  t.method("shooting", &strzelanieZrobota_multi::shooting);
  t.method("f16minigun", &strzelanieZrobota_multi::f16minigun);
  t.method("rockets", &strzelanieZrobota_multi::rockets);
  t.method("tankShoot", &strzelanieZrobota_multi::tankShoot);
}

}  // namespace kostka::game
