/*
 * Feeds the shared fire cycle from the campaign's state: the weapon name, animator, sounds and
 * ammunition label are looked up in dane at each call, so a weapon change needs no notice here.
 * Shots and blows pass their ray's hit to traf. Shark fire runs beside that cycle as a routine
 * started and stopped by name, which spends no ammunition and scores its own kills.
 */
#include "game/weapons/strzelajZbroni.h"

#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/celPoziomu.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/profil.h"

namespace kostka::game {

using globalData::dane;

std::string strzelajZbroni::wybranaBron() const {
  return dane::of(world()).nazwaAktualnejBroni;
}

AnimationController* strzelajZbroni::animator() const {
  return dane::of(world()).animatorGlownejPostaci.get();
}

void strzelajZbroni::zagraj(int numer) {
  if (instalujDane* g = dane::of(world()).gameCtrl.get()) g->wlaczDzwiek(numer);
}

void strzelajZbroni::zatrzymajDzwiekPo(float sekundy) {
  if (instalujDane* g = dane::of(world()).gameCtrl.get()) g->schedule("zatrzymajDzwiek", sekundy);
}

Label* strzelajZbroni::etykietaAmunicji() const {
  return dane::of(world()).ammoCount.get();
}

void strzelajZbroni::strzelil() {
  auto hit = promien();
  // Trigger volumes stop this ray too, so one standing before an enemy takes the shot.
  if (!hit || !hit->object || hit->object->tag != "przeciwnik") return;
  traf(*hit->object,
       trafienie(*hit, bronTrzymanaWrece ? RodzajTrafienia::Cios : RodzajTrafienia::Strzal));
}

void strzelajZbroni::ogienZatrzymany() {
  // The first-person model fires while the shots do: when the magazine runs dry under a held
  // FIRE it stops too, rather than count rounds that are never fired.
  dane::of(world()).strzela = false;
}

GameObject* strzelajZbroni::stworzRzucany(const RzutBroni& rzut, Vec3 gdzie, Quat obrot) {
  // The index is checked before the list is read: with six templates, 6 gives nullptr, as does an
  // empty entry.
  if (rzut.szablon >= obiektyDoRzucania.size() || obiektyDoRzucania[rzut.szablon].empty())
    return nullptr;
  return world().instantiate(obiektyDoRzucania[rzut.szablon], gdzie, obrot);
}

// --- Continuous fire against sharks

void strzelajZbroni::zacznijStrzelac() {
  startRoutine("strzelam");
}

void strzelajZbroni::przestanStrzelacZbroni() {
  stopRoutine("strzelam");
}

// Each run waits 0.05 seconds, casts one ray and starts the next run, so at most about 20 rays a
// second.
Routine strzelajZbroni::strzelam() {
  co_await seconds(0.05f);
  if (GameObject* punkt = pktWystrzalu.get()) {
    Transform& t = punkt->transform();
    // Cast directly, not through promien, so the 2-unit melee limit does not apply.
    auto hit = physics(world()).rayCast(t.position(), t.forward());
    if (hit && hit->object && hit->object->tag == "enemy") trafRekina(*hit);
  }
  startRoutine("strzelam");
}

void strzelajZbroni::trafRekina(const RayHit& hit) {
  // Blood appears before traf decides, so hits that do not kill show it too.
  world().instantiate("BloodSprayEffect", hit.point, Quat{});
  // A shark's kill is scored here: its swimming character knows nothing of the campaign.
  if (traf(*hit.object, trafienie(hit, RodzajTrafienia::Strzal)) != SkutekTrafienia::Zabity) return;
  profil::nagrodaZaZabicie(world().profile(), world().random(), false);
  punktDoCeluPoziomu(world());
}

KOSTKA_REGISTER(strzelajZbroni) {
  opiszCyklOgnia(t);
  t.method("zacznijStrzelac", &strzelajZbroni::zacznijStrzelac);
  t.method("przestanStrzelacZbroni", &strzelajZbroni::przestanStrzelacZbroni);
  t.method("strzelam", &strzelajZbroni::strzelam);
}

}  // namespace kostka::game
