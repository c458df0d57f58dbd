// Gun_Controller: the state flags written into the model's animation parameters, and the
// entry points its animation clips call.
#include <initializer_list>

#include "engine/media/animator.h"
#include "engine/ui/input.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/weapons/Gun_Controller.h"

namespace kostka::game {

using globalData::dane;

namespace {

// A flag's block: its parameter set, the listed ones cleared. Blocks run in this order, so
// where two flags are set the later block has the last word.
struct Blok {
  // Pointers to members let one shared table read the flags of whichever controller is being
  // written.
  bool Gun_Controller::*flaga;
  const char* parametr;
  std::initializer_list<const char*> wylaczone;
};

// The order decides between flags set together. With Reload and Fire both up, the Reload block
// raises Reload and clears Fire, then the Fire block raises Fire and clears Reload, so firing
// wins; with EmptyReload up as well, its later block clears both. Moving a row changes such
// outcomes.
const Blok kBloki[] = {
    {&Gun_Controller::Move,
     "Move",
     {"Idle", "FastMove", "Reload", "Fire", "EmptyReload", "MeleeAttack", "ZoomMove", "DryFire"}},
    {&Gun_Controller::Reload,
     "Reload",
     {"Move", "FastMove", "Idle", "Fire", "EndReload", "ReloadLoop", "EmptyReload", "MeleeAttack"}},
    {&Gun_Controller::Fire,
     "Fire",
     {"Move", "Idle", "Select", "FastMove", "Reload", "EmptyReload", "MeleeAttack"}},
    {&Gun_Controller::EmptyReload,
     "EmptyReload",
     {"Move", "Idle", "FastMove", "EndReload", "ReloadLoop", "ZoomMove", "ZoomIdle", "Fire",
      "Reload", "MeleeAttack"}},
    {&Gun_Controller::FastMove,
     "FastMove",
     {"EmptyReload", "Move", "Idle", "Fire", "Reload", "MeleeAttack"}},
    {&Gun_Controller::ZoomIdle,
     "ZoomIdle",
     {"FastMove", "Idle", "ZoomFire", "ZoomMove", "AltZoomFire"}},
    {&Gun_Controller::ZoomFire, "ZoomFire", {"AltZoomFire", "ZoomIdle", "Idle", "ZoomMove"}},
    {&Gun_Controller::ZoomMove,
     "ZoomMove",
     {"ZoomFire", "AltZoomFire", "ZoomIdle", "Idle", "Move"}},
    {&Gun_Controller::MeleeAttack, "MeleeAttack", {"Idle"}},
    {&Gun_Controller::Select, "Select", {"PutAway"}},
    {&Gun_Controller::PutAway, "PutAway", {"Fire", "Idle", "Select", "FastMove"}},
    {&Gun_Controller::DryFire, "DryFire", {"Fire", "ZoomFire", "Idle", "EmptyReload"}},
    {&Gun_Controller::AlternateTo, "AlternateTo", {"Idle"}},
    {&Gun_Controller::AlternateFrom, "AlternateFrom", {"AlternateTo", "Idle"}},
    {&Gun_Controller::AltToAndFrom, "AltToAndFrom", {"Idle"}},
    {&Gun_Controller::ReloadLoop, "ReloadLoop", {"EndReload", "Reload", "Idle", "Fire", "Move"}},
    {&Gun_Controller::EndReload,
     "EndReload",
     {"Reload", "Move", "FastMove", "Idle", "Fire", "ReloadLoop", "EmptyReload", "MeleeAttack"}},
    {&Gun_Controller::AltFire,
     "AltFire",
     {"Fire", "Move", "Idle", "Select", "FastMove", "Reload", "EmptyReload", "MeleeAttack"}},
    {&Gun_Controller::AltZoomFire, "AltZoomFire", {"ZoomFire", "ZoomIdle", "Idle", "ZoomMove"}},
};

void ustaw(AnimationController& a, const char* parametr,
           std::initializer_list<const char*> wylaczone) {
  a.setBool(parametr, true);
  for (const char* p : wylaczone) a.setBool(p, false);
}

// A source that is not assigned is passed over, so a clip may call a sound event the model has no
// sound for.
void graj(Ref<AudioSource>& zrodlo) {
  if (AudioSource* s = zrodlo.get()) s->play();
}

}  // namespace

// Writes Idle first and then the table's blocks. A flag that has gone down writes nothing here:
// its parameter stays up until the block of another flag, or Idle, lists it as cleared.
void Gun_Controller::zapiszParametry() {
  AnimationController* a = animator.get();
  if (!a) return;
  const Input& in = input(world());
  // Idle goes first so that other flags set with it can override it: each block except Select's
  // clears the Idle parameter. Releasing LeftAlt forces this state even without the flag, and the
  // press of LeftAlt holds it back.
  if ((Idle || in.keyReleased("LeftAlt")) && !in.keyPressed("LeftAlt"))
    ustaw(*a, "Idle",
          {"AltToAndFrom", "AlternateTo", "AlternateFrom", "Move", "DryFire", "FastMove", "Reload",
           "ReloadLoop", "EndReload", "Fire", "AltFire", "EmptyReload", "ZoomIdle", "MeleeAttack",
           "Select"});
  for (const Blok& b : kBloki) {
    if (!(this->*b.flaga)) continue;
    ustaw(*a, b.parametr, b.wylaczone);
    // Both switch parameters are up while the model turns to the second barrel.
    if (b.flaga == &Gun_Controller::AlternateTo) a->setBool("AlternateFrom", true);
    // While Move is set this repeats on each call, so a collimator shown by ShowCollimator does
    // not outlast the next write.
    if (b.flaga == &Gun_Controller::Move) {
      pokazCelownik(true);
      pokaz(Collimator, false);
    }
  }
}

// --- Animation events

void Gun_Controller::PlayFireSound() {
  graj(FireSound);
}
// Each part of a reload has its own source and entry point, so a clip can place them separately
// along its timeline.
void Gun_Controller::PlayReloadPart1Sound() {
  graj(ReloadPart1Sound);
}
void Gun_Controller::PlayReloadPart2Sound() {
  graj(ReloadPart2Sound);
}
void Gun_Controller::PlayReloadPart3Sound() {
  graj(ReloadPart3Sound);
}
void Gun_Controller::PlayReloadPart4Sound() {
  graj(ReloadPart4Sound);
}
void Gun_Controller::PlayReloadPart5Sound() {
  graj(ReloadPart5Sound);
}
void Gun_Controller::PlayReloadPart6Sound() {
  graj(ReloadPart6Sound);
}
void Gun_Controller::PlayReloadPart7Sound() {
  graj(ReloadPart7Sound);
}
void Gun_Controller::PlayReloadPart8Sound() {
  graj(ReloadPart8Sound);
}
void Gun_Controller::PlayCockSound() {
  graj(CockSound);
}
void Gun_Controller::PlayMeleeSound() {
  graj(MeleeSound);
}
void Gun_Controller::PlayPutawaySound() {
  graj(PutawaySound);
}
void Gun_Controller::PlayRetrieveSound() {
  graj(RetrieveSound);
}
void Gun_Controller::PlaySwitchSound() {
  graj(SwitchSound);
}
void Gun_Controller::PlayBoltPart1Sound() {
  graj(BoltPart1Sound);
}
void Gun_Controller::PlayBoltPart2Sound() {
  graj(BoltPart2Sound);
}
void Gun_Controller::PlayFlapPart1Sound() {
  graj(FlapPart1Sound);
}
void Gun_Controller::PlayFlapPart2Sound() {
  graj(FlapPart2Sound);
}
void Gun_Controller::PlaySlideSound() {
  graj(SlideSound);
}

// Ends both drawing and putting away, since either flag left up would have its block run again
// after Idle.
void Gun_Controller::DisableSelectAnim() {
  Select = PutAway = false;
  Idle = true;
  pokazCelownik(true);
}
// Fire goes down together with AltFire: the Fire block runs after Idle and would clear it again on
// the next write.
void Gun_Controller::AltFireToIdle() {
  AltFire = Fire = false;
  Idle = true;
}
// Returns to ZoomIdle and not to Idle, so the model stays in its zoomed pose between shots.
void Gun_Controller::AltZoomFireToIdle() {
  AltZoomFire = false;
  ZoomIdle = true;
}
void Gun_Controller::ReloadToIdle() {
  Reload = false;
  Idle = true;
}
// First step of the shell-by-shell reload: Reload gives way to ReloadLoop, AddShotgunAmmo swaps
// that for EndReload when the magazine is full, and EndReloadToIdle brings Idle back.
void Gun_Controller::PlayReloadLoop() {
  Reload = false;
  ReloadLoop = true;
}
void Gun_Controller::EndReloadToIdle() {
  EndReload = false;
  Idle = true;
}
// The alternate mode is shown by animation layer 1 at full weight. A model with a single layer has
// nothing to blend and only changes its flags.
void Gun_Controller::AltToChangeLayerWeight() {
  if (AnimationController* a = animator.get(); a && a->layerCount() > 1) a->setLayerWeight(1, 1);
  Idle = true;
  AlternateTo = false;
}
// The reverse of AltToChangeLayerWeight: layer 1 drops to weight 0 and the base layer shows again.
void Gun_Controller::AltFromChangeLayerWeight() {
  if (AnimationController* a = animator.get(); a && a->layerCount() > 1) a->setLayerWeight(1, 0);
  Idle = true;
  AlternateFrom = false;
}
void Gun_Controller::ShowCollimator() {
  pokaz(Collimator, true);
}
void Gun_Controller::HideCollimator() {
  pokaz(Collimator, false);
}

void Gun_Controller::AddSingleFireEffects() {
  startRoutine(efektyStrzalu(), "efektyStrzalu");
}

// The effects are shown together and hidden after a twentieth of a second, about three frames at
// 60 frames a second.
Routine Gun_Controller::efektyStrzalu() {
  for (auto* o : {&MuzzleFlash1, &MuzzleFlash2, &MuzzleFlashLight, &ShellEjecting}) pokaz(*o, true);
  co_await seconds(0.05f);
  for (auto* o : {&MuzzleFlash1, &MuzzleFlash2, &MuzzleFlashLight, &ShellEjecting})
    pokaz(*o, false);
}

// Two calls spend one round: CounterSpeed goes from 2 to 1, then to 0, which takes the round and
// sets it back to 2. A call made while not firing or with an empty magazine leaves the count where
// it stands.
void Gun_Controller::AutoFireAmmoCounter() {
  if (!dane::of(world()).strzela || clip < 1) return;
  CounterSpeed -= 1;
  if (CounterSpeed <= 0) {
    clip -= 1;
    CounterSpeed = 2;
  }
}

// One call is one round, and the test keeps the magazine from going below zero.
void Gun_Controller::SingleFireAmmoCounter() {
  if (dane::of(world()).strzela && clip > 0) clip -= 1;
}

// Chooses between a full and a partial reload. With a magazine of 30, 10 rounds in it and 50 in
// reserve, 30 < 60, so the magazine becomes 30 and the reserve loses 20. With 15 in reserve, 30 <
// 25 fails, so the magazine gets all 25 and the reserve is emptied. An exact fit takes the second
// way with the same result.
void Gun_Controller::AddAmmo() {
  // Remembered before the wait, so that each routine can tell afterwards whether the shots changed
  // the magazine in the meantime.
  const int od = zmianyStrzalow_;
  if (AmmoQuantity < clip + AmmoReserve) {
    startRoutine(napelnijMagazynek(AmmoQuantity, od), "napelnijMagazynek");
    // The difference has to be taken now: once napelnijMagazynek has set clip to the full size it
    // would be 0 and the reload would cost nothing.
    startRoutine(zmniejszRezerwe(AmmoQuantity - clip, od), "zmniejszRezerwe");
  } else {
    startRoutine(przeladujReszte(clip + AmmoReserve, od), "przeladujReszte");
  }
}

// A reload the shots made meanwhile (the firing controller refills an empty magazine itself)
// wins over the model's own count, which would otherwise stand beside it until the next shot.
bool Gun_Controller::strzalyZmienilyOd(int od) const {
  return zmianyStrzalow_ != od;
}

// The count changes 1.5 seconds after the event, and the check stands after the wait because that
// is when the shots may have stepped in.
Routine Gun_Controller::napelnijMagazynek(int ile, int od) {
  co_await seconds(1.5f);
  if (strzalyZmienilyOd(od)) co_return;
  clip = ile;
  doMagazynuGracza();
}

// AddAmmo starts this only when the reserve exceeds the missing rounds, so by the counts at that
// moment something is left over.
Routine Gun_Controller::zmniejszRezerwe(int ile, int od) {
  co_await seconds(1.5f);
  if (strzalyZmienilyOd(od)) co_return;
  AmmoReserve -= ile;
  doMagazynuGracza();
}

// Magazine and reserve change in one step here, so doMagazynuGracza hands over both new counts at
// once.
Routine Gun_Controller::przeladujReszte(int razem, int od) {
  co_await seconds(1.5f);
  if (strzalyZmienilyOd(od)) co_return;
  clip = razem;
  AmmoReserve = 0;
  doMagazynuGracza();
}

// Loads one shell per call: with a magazine of 8 and 5 shells in it, the third call reaches 8 and
// ends the loop.
void Gun_Controller::AddShotgunAmmo() {
  clip += 1;
  // At or past the magazine size: a loop entered with a full magazine still ends.
  if (clip >= AmmoQuantity) {
    ReloadLoop = false;
    EndReload = true;
  }
}

// Puts the model away with its flags reset, while the ammunition counts stay as they are.
void Gun_Controller::Deactivation() {
  pokaz(AmmoIcon1, true);
  pokaz(AmmoIcon2, false);
  // Lists every state flag of the class, so that none is still up when the model comes out again.
  // A new flag has to be added here too.
  for (bool Gun_Controller::*f :
       {&Gun_Controller::Idle,        &Gun_Controller::Move,          &Gun_Controller::Reload,
        &Gun_Controller::Fire,        &Gun_Controller::EmptyReload,   &Gun_Controller::FastMove,
        &Gun_Controller::ZoomIdle,    &Gun_Controller::ZoomMove,      &Gun_Controller::ZoomFire,
        &Gun_Controller::MeleeAttack, &Gun_Controller::Select,        &Gun_Controller::PutAway,
        &Gun_Controller::DryFire,     &Gun_Controller::AltToAndFrom,  &Gun_Controller::AltFire,
        &Gun_Controller::AltZoomFire, &Gun_Controller::ReloadLoop,    &Gun_Controller::EndReload,
        &Gun_Controller::AlternateTo, &Gun_Controller::AlternateFrom, &Gun_Controller::SwitchToAlt1,
        &Gun_Controller::SwitchToAlt2})
    this->*f = false;
  pokazCelownik(false);
  gameObject().setActive(false);
}

}  // namespace kostka::game
