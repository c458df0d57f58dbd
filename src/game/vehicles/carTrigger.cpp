/*
 * Runs one shared vehicle, from a character coming within reach to the removal of the wreck.
 * Trigger events collect the characters in reach and show their button; `allowIn` then seats or
 * releases one, and flips `inObj` and the sphere collider together. The control routines loop for
 * as long as `inObj` is set, so leaving ends them. Damage flows from `trafiony` to `hpMaszyna`,
 * and at zero health to `zniszcz`, which strips the vehicle and schedules `usunPojazd`.
 * `zniszczony_` is set once and keeps a wreck from being boarded or destroyed again.
 */
#include "game/vehicles/carTrigger.h"

#include <algorithm>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/animator.h"
#include "engine/physics/body.h"
#include "engine/physics/character_capsule.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/wheeled_vehicle.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"
#include "game/net/wywolania.h"
#include "game/vehicles/airplaneCtrl.h"
#include "game/vehicles/carSetup.h"
#include "game/vehicles/rodzajePojazdow.h"
#include "game/vehicles/strzelanieZrobota_multi.h"

namespace kostka::game {
namespace {

// Searches upwards because the collider may sit on a child of the character; the result is null
// when no parent carries a carSetup, and callers must allow for that.
carSetup* setupOf(Collider& c) {
  return c.gameObject().componentInParent<carSetup>();
}

// The crosshair sits on a screen canvas, anchored at the centre: local position zero is the
// middle of the screen.
void ustawCelownik(GameObject* celownik, Vec2f lokalna) {
  if (!celownik) return;
  if (UiRect* r = celownik->component<UiRect>()) r->setAnchoredPosition(lokalna);
}

// Turns a world position into an offset from the screen's centre in canvas units, as
// `ustawCelownik` expects. On a screen 1920 wide with canvas scale 2, a point at x = 1440 gives
// (1440 - 960) / 2 = 240. Without a main camera the result is the centre.
Vec2f naEkranie(GameObject& celownik, Vec3 swiat) {
  Camera* kamera = Camera::main(celownik.world());
  if (!kamera) return {};
  Vec3 p = kamera->worldToScreen(swiat);
  Canvas* canvas = celownik.componentInParent<Canvas>();
  float skala = canvas ? canvas->scale() : 1;
  // A scale of zero or less would break the division below, so it counts as 1.
  if (skala <= 0) skala = 1;
  return {(p.x - screenWidth() / 2) / skala, (p.y - screenHeight() / 2) / skala};
}

// A character whose body is drawn on screen: a character inside a vehicle is hidden.
bool widocznaPostac(Collider& c) {
  carSetup* postac = setupOf(c);
  // The character's own `ren` comes first because it is the renderer `allowIn` switches off at
  // boarding; the search through the parents is only the fallback.
  Renderer* r =
      postac && postac->ren ? postac->ren.get() : c.gameObject().componentInParent<Renderer>();
  return r && r->enabled() && r->gameObject().activeInHierarchy() && r->visible();
}

// A player counts as a target only while drawn, which leaves out those seated in vehicles;
// anything else must carry a vehicle's collider tag.
bool celRobota(Collider& c) {
  const GameObject& o = c.gameObject();
  if (o.compareTag("Player")) return widocznaPostac(c);
  return kolizjaPojazdu(o);
}

}  // namespace

void carTrigger::started() {
  if (!pv) pv = Ref<NetworkView>(gameObject().component<NetworkView>());
  if (!sc) sc = Ref<SphereCollider>(gameObject().component<SphereCollider>());
  NetworkCallbacks cb;
  cb.joinedRoom = [this] { dolaczylDoPokoju(); };
  Network::of(world()).subscribe(*this, std::move(cb));
  // Remembers how the body was set up, so that `frame` can give that state back after making it
  // kinematic.
  if (Body* b = gameObject().component<Body>()) zapamietanyKinematyczny_ = b->isKinematic();
}

// Only the driver's client simulates the vehicle; the others follow its replicated pose.
void carTrigger::frame(float) {
  Body* b = gameObject().component<Body>();
  NetworkView* v = pv.get();
  // View number 0 is treated as a vehicle without a network identity: its body is left alone.
  if (!b || !v || v->viewNumber == 0) return;
  const bool obcy = !v->isMine();
  // `bylKinematyczny_` records that this method forced the body, so it acts only when ownership
  // changes. Losing the vehicle saves the current setting and forces kinematic; gaining it
  // restores the saved one.
  if (obcy && !bylKinematyczny_) {
    zapamietanyKinematyczny_ = b->isKinematic();
    b->setKinematic(true);
    bylKinematyczny_ = true;
  } else if (!obcy && bylKinematyczny_) {
    b->setKinematic(zapamietanyKinematyczny_);
    bylKinematyczny_ = false;
  }
}

void carTrigger::pokazPrzyciskWejscia(carSetup* kto, bool pokaz) {
  if (kto && kto->carIn) kto->carIn->setActive(pokaz);
}

// A destroyed vehicle takes no new entrants. The search before the insert keeps each collider in
// `allColl` once, however often it enters.
void carTrigger::triggerEntered(Collider& other) {
  if (zniszczony_ || !other.gameObject().compareTag("Player")) return;
  if (std::find(allColl.begin(), allColl.end(), Ref<Collider>(other)) == allColl.end())
    allColl.emplace_back(other);
  col = Ref<Collider>(other);
  carSetup* kto = setupOf(other);
  cs = Ref<carSetup>(kto);
  // The character receives this vehicle's network view here, on coming into reach, before any
  // boarding.
  if (kto) kto->pvOfCar = pv;
  pokazPrzyciskWejscia(kto, true);
}

void carTrigger::triggerLeft(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  std::erase(allColl, Ref<Collider>(other));
  carSetup* kto = setupOf(other);
  cs = Ref<carSetup>(kto);
  // A character that has just boarded keeps its button: it is the way out.
  if (kto && kto->inCar && kto->ct.get() == this) return;
  pokazPrzyciskWejscia(kto, false);
}

// Searches from the last child backwards, so with several characters attached the latest in the
// child order is returned.
GameObject* carTrigger::pasazer() const {
  const auto& dzieci = transform().children();
  for (auto it = dzieci.rbegin(); it != dzieci.rend(); ++it)
    if ((*it)->gameObject().component<carSetup>()) return &(*it)->gameObject();
  return nullptr;
}

// `allow` says whether the vehicle is free afterwards, not whether someone gets in: true releases
// the character and clears `inObj`, false seats it and sets `inObj`. If the id finds no view, the
// character steps are skipped but the vehicle's own state still changes.
void carTrigger::allowIn(bool allow, int idOfCharacter) {
  NetworkView* widok = Network::of(world()).findView(idOfCharacter);
  GameObject* postac = widok ? &widok->gameObject() : nullptr;
  m = Ref<GameObject>(postac);
  carSetup* jego = postac ? postac->component<carSetup>() : nullptr;
  // The capsule held by the carSetup is preferred, then one on the character itself; the box
  // collider is used only when there is no capsule. Boarding and leaving must choose the same one,
  // or a collider would stay off.
  CharacterCapsule* kapsula = jego && jego->_rBody ? jego->_rBody.get()
                              : postac             ? postac->component<CharacterCapsule>()
                                                   : nullptr;
  BoxCollider* pudlo = postac ? postac->component<BoxCollider>() : nullptr;
  if (allow) {
    inObj = false;
    col = {};
    if (postac) {
      postac->transform().setParent(nullptr, true);
      if (jego && jego->pasekEnergii) jego->pasekEnergii->setActive(true);
      if (jego && jego->ren) jego->ren->setEnabled(true);
      if (kapsula)
        kapsula->setEnabled(true);
      else if (pudlo)
        pudlo->setEnabled(true);
    }
  } else {
    inObj = true;
    if (postac) {
      if (kapsula) {
        pokazPrzyciskWejscia(cs.get(), true);
        kapsula->setEnabled(false);
      } else if (pudlo) {
        pudlo->setEnabled(false);
      }
      postac->transform().setParent(&transform(), true);
      if (jego && jego->pasekEnergii) jego->pasekEnergii->setActive(false);
      if (jego && jego->ren) jego->ren->setEnabled(false);
    }
  }
  airplaneCtrl* samolot = gameObject().component<airplaneCtrl>();
  // The propeller's animation runs only while someone is inside. The child count is checked first
  // because the animation sits on the third child.
  if (samolot && samolot->smiglo && transform().childCount() > 2)
    if (auto* smiglo = transform().child(2)->gameObject().component<AnimationController>())
      smiglo->setEnabled(inObj);
  // An occupied vehicle has no active boarding sphere, so nobody else can come into reach.
  // `zniszcz` also reads this state to tell whether the vehicle is occupied.
  if (sc) sc->setEnabled(!inObj);
  // Clients that don't own the vehicle hide the button for everyone who was in reach; on the
  // owner's client it stays, as the driver's way out.
  if (!pv || !pv->isMine())
    for (const Ref<Collider>& c : allColl)
      if (c) pokazPrzyciskWejscia(setupOf(*c), false);
  allColl.clear();
}

void carTrigger::dolaczylDoPokoju() {
  GameObject* postac = m.get();
  if (!postac) return;
  postac->transform().setParent(&transform(), true);
  if (carSetup* jego = postac->component<carSetup>()) {
    if (jego->pasekEnergii) jego->pasekEnergii->setActive(false);
    if (jego->ren) jego->ren->setEnabled(false);
  }
}

// Type 0 takes 1 point and type 1 takes 10; other values change nothing. Hits on a wreck still
// lower `hpValue`, but `zniszczony_` stops a second destruction.
void carTrigger::hpMaszyna(int type) {
  if (type == 0)
    hpValue -= 1;
  else if (type == 1)
    hpValue -= 10;
  else
    return;
  // A bar never turns inside out once the health is gone.
  if (pasekHP) pasekHP->transform().setLocalScale({std::max(0, hpValue) / 100.0f, 1, 1});
  if (hpValue <= 0 && !zniszczony_) zniszcz();
}

SkutekTrafienia carTrigger::trafiony(const Trafienie& t) {
  const uint8_t rodzaj = (t.bron == "rakieta" || t.bron == "naboj") ? 1 : 0;
  const int obrazenia = rodzaj == 1 ? 10 : 1;
  // Worked out before the hit is sent or applied, since `hpMaszyna` changes both values it reads.
  // With 10 points left a "rakieta" gives 10 - 10 = 0 and reports Zabity; with 11 left it reports
  // Trafiony.
  const bool zabija = !zniszczony_ && hpValue > 0 && hpValue - obrazenia <= 0;
  Network& net = Network::of(world());
  NetworkView* v = pv.get();
  // A missing view, no room or a send that returns false all lead to the damage being applied
  // locally.
  if (!v || !net.client().inRoom() || !siec::hpMaszyna.send(net, *v, rodzaj)) hpMaszyna(rodzaj);
  return zabija ? SkutekTrafienia::Zabity : SkutekTrafienia::Trafiony;
}

void carTrigger::trafionyPrzez(std::string bron) {
  Trafienie t;
  t.bron = std::move(bron);
  t.punkt = transform().position();
  t.obiekt = &gameObject();
  trafiony(t);
}

void carTrigger::zniszcz() {
  zniszczony_ = true;
  GameObject& ja = gameObject();
  const RodzajPojazdu* rodzaj = rodzajPojazdu(ja);
  const bool bezSiatki = rodzaj && rodzaj->wrakBezSiatki;
  // Must be read before `sc` is destroyed: a disabled sphere means that someone is inside.
  const bool zajety = sc && !sc->enabled();
  if (sc) world().destroy(*sc);
  if (chCtrl) world().destroy(*chCtrl);
  if (auto* kola = ja.component<WheeledVehicle>()) world().destroy(*kola);
  if (Body* b = ja.component<Body>()) world().destroy(*b);
  if (!bezSiatki) {
    MeshCollider* siatka = ja.component<MeshCollider>();
    // The mesh collider may instead sit on the second child of the first child; both child counts
    // are checked before stepping down.
    if (!siatka && transform().childCount() > 0 && transform().child(0)->childCount() > 1)
      siatka = transform().child(0)->child(1)->gameObject().component<MeshCollider>();
    if (siatka) world().destroy(*siatka);
  }
  // Only the owner's client makes the driver leave. `getInToCar` is also the call for boarding, so
  // `inCar` is checked first.
  if (zajety && pv && pv->isMine()) {
    if (GameObject* kierowca = pasazer()) {
      carSetup* jego = kierowca->component<carSetup>();
      if (jego && jego->inCar) jego->getInToCar();
      pokazPrzyciskWejscia(jego, false);
    }
  }
  for (const Ref<Collider>& c : allColl)
    if (c) pokazPrzyciskWejscia(setupOf(*c), false);
  for (const Ref<GameObject>& czesc : robotParts) {
    GameObject* p = czesc.get();
    if (!p) continue;
    // Off the wreck, so the parts outlive it.
    p->transform().setParent(nullptr, true);
    // Without its old tag a loose part no longer matches `kolizjaPojazdu`, so the robot's aim
    // ignores it.
    p->tag = "Untagged";
    Body& cialo = p->component<Body>() ? *p->component<Body>() : p->add<Body>();
    cialo.addForce({world().random().range(-100.0f, 100.0f),
                    world().random().range(-100.0f, 100.0f),
                    world().random().range(-100.0f, 100.0f)});
    world().destroy(*p, 15);
  }
  // The removal is scheduled by name, so the string must match the one registered below. A vehicle
  // of no known kind stays 0.5 s.
  schedule("usunPojazd", rodzaj ? rodzaj->czasWraku : 0.5f);
  world().instantiate("effectExplosion", transform().position(), Quat());
}

void carTrigger::usunPojazd() {
  // Whoever still sits inside stays in the world.
  while (GameObject* p = pasazer()) p->transform().setParent(nullptr, true);
  Network& net = Network::of(world());
  NetworkView* v = pv.get();
  if (v && v->viewNumber != 0 && net.client().inRoom() && v->isMine())
    siec::zniszcz(net, gameObject());
  else
    world().destroy(gameObject());
}

// The boarding is announced to every client and comes back a few frames later: a control
// routine started at boarding waits for it (2 s at most) before it runs.
Routine carTrigger::robotCtrl() {
  for (float czas = 0; !inObj && !zniszczony_ && czas < 2; czas += world().clock().delta())
    co_await nextFrame();
  while (inObj) {
    NetworkView* v = pv.get();
    if (!v || v->viewNumber == 0 || v->isMine()) {
      const float h = input(world()).axis("Horizontal"), w = input(world()).axis("Vertical");
      AnimationController* a = mojAnimator.get();
      // The squared length gives a small dead zone: 0.03 on one axis makes 0.0009 and counts as
      // standing, 0.04 makes 0.0016 and moves.
      if (h * h + w * w > 0.001f) {
        if (a && !a->getBool("biegnie")) a->setBool("biegnie", true);
        if (chCtrl) chCtrl->simpleMove(transform().transformDirection({h, 0, w}) * 10);
      } else if (a && a->getBool("biegnie")) {
        a->setBool("biegnie", false);
      }
      const Vec3 srodek = transform().position() + transform().forward() * 60;
      GameObject* celownik = cs ? cs->celownik.get() : nullptr;
      // The first valid target wins and ends the search. Colliders met before it clear the old
      // target and centre the crosshair, which the target then sets again in the same frame.
      for (Collider* c : physics(world()).overlapBox(srodek, {4, 50, 40}, transform().rotation())) {
        if (celRobota(*c)) {
          GameObject* panel = cs ? cs->strzelanieZrobota.get() : nullptr;
          s = Ref<strzelanieZrobota_multi>(panel ? panel->component<strzelanieZrobota_multi>()
                                                 : nullptr);
          if (s) s->setTarget(true, Ref<GameObject>(c->gameObject()));
          if (celownik)
            ustawCelownik(celownik, naEkranie(*celownik, c->gameObject().transform().position()));
          break;
        }
        if (s) {
          s->setTarget(false, {});
          s = {};
        }
        ustawCelownik(celownik, {});
      }
    }
    co_await nextFrame();
  }
}

// Waits and checks ownership as `robotCtrl` does, but reads no movement input: only the gun's
// target and the crosshair are handled here.
Routine carTrigger::tankCtrl() {
  for (float czas = 0; !inObj && !zniszczony_ && czas < 2; czas += world().clock().delta())
    co_await nextFrame();
  while (inObj) {
    NetworkView* v = pv.get();
    if (!v || v->viewNumber == 0 || v->isMine()) {
      const Vec3 srodek = transform().position() + transform().forward() * 60;
      GameObject* celownik = cs ? cs->celownik.get() : nullptr;
      for (Collider* c :
           physics(world()).overlapBox(srodek, {0.1f, 50, 40}, transform().rotation())) {
        (void)c;
        if (s) {
          s->setTargetTank(false, {});
          s = {};
        }
        ustawCelownik(celownik, {0, 100});
      }
    }
    co_await nextFrame();
  }
}

// Scheduling and other access by name go through these strings, so renaming a method means
// changing its string and the callers together.
KOSTKA_REGISTER(carTrigger) {
  t.field("cs", &carTrigger::cs);
  t.field("col", &carTrigger::col);
  t.field("pv", &carTrigger::pv);
  t.field("allColl", &carTrigger::allColl);
  t.field("inObj", &carTrigger::inObj);
  t.field("mojAnimator", &carTrigger::mojAnimator);
  t.field("chCtrl", &carTrigger::chCtrl);
  t.field("robot", &carTrigger::robot);
  t.field("hpValue", &carTrigger::hpValue);
  t.field("robotParts", &carTrigger::robotParts);
  t.field("sc", &carTrigger::sc);
  t.field("s", &carTrigger::s);
  t.field("m", &carTrigger::m);
  t.field("pasekHP", &carTrigger::pasekHP);
  t.method("allowIn", &carTrigger::allowIn);
  t.method("hpMaszyna", &carTrigger::hpMaszyna);
  t.method("trafionyPrzez", &carTrigger::trafionyPrzez);
  t.method("robotCtrl", &carTrigger::robotCtrl);
  t.method("tankCtrl", &carTrigger::tankCtrl);
  t.method("usunPojazd", &carTrigger::usunPojazd);
}

}  // namespace kostka::game
