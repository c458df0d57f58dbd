#include "game/weapons/strzelajZbroniMulti.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/animator.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/instalujDaneMulti.h"
#include "game/multiplayer/siec.h"
#include "game/vehicles/rodzajePojazdow.h"
#include "game/weapons/obiektRzucany.h"

namespace kostka::game {

std::string strzelajZbroniMulti::wybranaBron() const {
  const instalujDaneMulti* g = gameCtrl.get();
  return g ? g->nazwaWybranejBroni : std::string();
}

AnimationController* strzelajZbroniMulti::animator() const {
  return animatorGlownejPostaci.get();
}

void strzelajZbroniMulti::zagraj(int numer) {
  if (instalujDaneMulti* g = gameCtrl.get()) g->wlaczDzwiek(numer);
}

void strzelajZbroniMulti::zatrzymajDzwiekPo(float sekundy) {
  if (instalujDaneMulti* g = gameCtrl.get()) g->schedule("zatrzymajDzwiek", sekundy);
}

Label* strzelajZbroniMulti::etykietaAmunicji() const {
  return ammoTxt.get();
}

void strzelajZbroniMulti::strzelil() {
  // In a match every target has a solid hit volume; trigger volumes (a vehicle's boarding
  // reach, a flag's pick-up sphere) would only swallow the shot.
  auto hit = promien(Triggers::Ignore);
  if (!hit || !hit->object) return;
  GameObject& trafiony = *hit->object;
  const std::string& tag = trafiony.tag;
  Network& net = Network::of(world());

  pv = Network::viewOf(trafiony);
  if (tag == "przeciwnik") {
    // A creature: its controller and view sit on the body's parent. The flame draws no blood.
    if (traf(trafiony, trafienie(*hit, rodzajStrzalu())) != SkutekTrafienia::Brak &&
        wybranaBron() != "miotacz")
      siec::stworzEfekt(net, "krew", hit->point);
  } else if (tag == "Player") {
    // Another player's character takes the hit on its owner's client (the hit path sends it
    // there); the local player's own copy takes none.
    if (traf(trafiony, trafienie(*hit, rodzajStrzalu())) != SkutekTrafienia::Brak)
      siec::stworzEfekt(net, "krew", hit->point);
  } else if (kolizjaPojazdu(trafiony)) {
    subtractHp(*hit);
  }
}

// A vehicle part: the hit is the vehicle's (its carTrigger, found by the hit path), never the
// wheel's or the turret's. The vehicle announces the hit to every client itself ("hpMaszyna").
void strzelajZbroniMulti::subtractHp(const RayHit& hit) {
  getParent = pv ? &pv->gameObject() : nullptr;
  if (hit.object && traf(*hit.object, trafienie(hit, rodzajStrzalu())) != SkutekTrafienia::Brak)
    siec::stworzEfekt(Network::of(world()), "iskry", hit.point);
}

RodzajTrafienia strzelajZbroniMulti::rodzajStrzalu() const {
  return bronTrzymanaWrece ? RodzajTrafienia::Cios : RodzajTrafienia::Strzal;
}

// --- Throws

void strzelajZbroniMulti::ustawRzut(bool rzut) {
  if (AnimationController* a = animatorGlownejPostaci.get()) a->setBool("rzut", rzut);
}

void strzelajZbroniMulti::rzutZaczety(bool bazooka) {
  if (!bazooka) ustawRzut(true);
}

GameObject* strzelajZbroniMulti::stworzRzucany(const RzutBroni& rzut, Vec3 gdzie, Quat obrot) {
  return siec::stworzRzucany(Network::of(world()), std::string(rzut.szablonMeczu), gdzie, obrot);
}

void strzelajZbroniMulti::poRzucie(GameObject& obiekt, const RzutBroni& rzut) {
  // Only the thrower's copy hurts other players.
  if (rzut.bron != "noz")
    if (obiektRzucany* o = obiekt.component<obiektRzucany>()) o->multi = true;
  if (rzut.bron == "bazooka")
    wyrzutniaPoszla_ = true;
  else
    ustawRzut(false);
}

void strzelajZbroniMulti::rzutObiektu() {
  wyrzutniaPoszla_ = false;
  cyklOgnia::rzutObiektu();
  // A throw that made nothing lets go of the throw pose too.
  if (!wyrzutniaPoszla_) ustawRzut(false);
}

KOSTKA_REGISTER(strzelajZbroniMulti) {
  opiszCyklOgnia(t);
  t.field("animatorGlownejPostaci", &strzelajZbroniMulti::animatorGlownejPostaci);
  t.field("ammoTxt", &strzelajZbroniMulti::ammoTxt);
  t.field("gameCtrl", &strzelajZbroniMulti::gameCtrl);
  t.field("pv", &strzelajZbroniMulti::pv);
  t.field("getParent", &strzelajZbroniMulti::getParent);
}

}  // namespace kostka::game
