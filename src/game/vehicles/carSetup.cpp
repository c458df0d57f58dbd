/*
 * Moves the player's character into and out of vehicles and switches the display, cameras and
 * controls to match. getInToCar takes over the network view in pvOfCar, then gettingIn toggles the
 * state: it announces the change through allowIn and runs the boarding or leaving handler that
 * rodzajPojazdu gives for the vehicle's kind. ct keeps the boarded vehicle, so that leaving runs
 * the handler that suits it. Boarding a car, tank or airplane also binds on-screen buttons to vc
 * or airplaneCtrlScript, so those references must be set before the binding.
 */
#include "game/vehicles/carSetup.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/follow_camera.h"
#include "engine/physics/character_capsule.h"
#include "engine/physics/vehicle_camera.h"
#include "engine/physics/wheeled_vehicle.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/ui/controls.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"
#include "game/net/wywolania.h"
#include "game/vehicles/airplaneCtrl.h"
#include "game/vehicles/carTrigger.h"
#include "game/vehicles/rodzajePojazdow.h"
#include "game/vehicles/strzelanieZrobota_multi.h"

namespace kostka::game {
namespace {

strzelanieZrobota_multi* bronNa(GameObject* o) {
  return o ? o->component<strzelanieZrobota_multi>() : nullptr;
}

void ustawCelownikNaSrodku(GameObject* celownik) {
  if (!celownik) return;
  if (UiRect* r = celownik->component<UiRect>()) r->setAnchoredPosition({});
}

}  // namespace

void carSetup::started() {
  // References already set are kept; only empty ones fall back to this object.
  if (!mchcm) mchcm = Ref<GameObject>(gameObject());
  if (!_rBody) _rBody = Ref<CharacterCapsule>(gameObject().component<CharacterCapsule>());
}

// The keyboard drives a car or a tank too (W A S D, the arrows): the axes go to the car when
// they change, so the on-screen buttons keep working while no key is held.
void carSetup::frame(float) {
  VehicleCamera* kamera = vc.get();
  if (!inCar || !kamera || !kamera->isActiveAndEnabled()) {
    // Forgetting the last axes makes a key that is held while boarding count as a change, so it
    // reaches the vehicle on the first frame.
    osie_ = {};
    return;
  }
  const Vec2f osie{input(world()).axis("Horizontal"), input(world()).axis("Vertical")};
  if (osie == osie_) return;
  osie_ = osie;
  // One axis feeds two inputs: 1 gives forward 1 and back 0, -1 gives forward 0 and back -1, and a
  // released key sends 0 to both. The on-screen buttons use the same signs.
  kamera->accelerateForward(std::max(osie.y, 0.0f));
  kamera->accelerateBack(std::min(osie.y, 0.0f));
  kamera->steer(osie.x);
}

void carSetup::pokaz(const Ref<GameObject>& o, bool widoczny) {
  if (o) o->setActive(widoczny);
}

void carSetup::pokazRobotObjs(bool widoczne) {
  for (const Ref<GameObject>& o : robotObjsToDisable) pokaz(o, widoczne);
}

void carSetup::ustawNapis(const char* napis) {
  GameObject* przycisk = carIn.get();
  // The caption is looked for on the button's first child only.
  if (!przycisk || przycisk->transform().childCount() == 0) return;
  if (Label* l = przycisk->transform().child(0)->gameObject().component<Label>()) l->text = napis;
}

// The rig's parent carries the touchpad rotator and its rotation limiter.
void carSetup::ustawRotator(bool wlaczony) {
  Transform* rodzic = cam ? cam->transform().parent() : nullptr;
  if (auto* r = rodzic ? rodzic->gameObject().component<TouchpadRotator>() : nullptr)
    r->setEnabled(wlaczony);
}

void carSetup::ustawOgranicznik(bool wlaczony) {
  Transform* rodzic = cam ? cam->transform().parent() : nullptr;
  if (auto* r = rodzic ? rodzic->gameObject().component<RotationLimiter>() : nullptr)
    r->setEnabled(wlaczony);
}

// Chooses what the touchpad turns: the machine while a robot is ridden, the character again after
// leaving.
void carSetup::ustawObracany(GameObject* obracany) {
  Transform* rodzic = cam ? cam->transform().parent() : nullptr;
  if (auto* r = rodzic ? rodzic->gameObject().component<TouchpadRotator>() : nullptr)
    r->turned = Ref<GameObject>(obracany);
}

void carSetup::getInToCar() {
  Network& net = Network::of(world());
  // Only the player's own character boards from this client.
  GameObject& postac = mchcm ? *mchcm : gameObject();
  // The ownership test counts only in a room and for a view that has a number; without these the
  // boarding goes on locally.
  if (NetworkView* mojWidok = Network::viewOf(postac);
      mojWidok && mojWidok->viewNumber != 0 && net.client().inRoom() && !mojWidok->isMine())
    return;
  NetworkView* v = pvOfCar.get();
  carTrigger* pojazd = v ? v->gameObject().component<carTrigger>() : nullptr;
  // A rider who wants to leave gets past this test because inCar is already true.
  if (!inCar && pojazd && pojazd->inObj) return;  // taken: not even its ownership moves
  // Take the vehicle over first: the driver's client moves it and writes its stream.
  const int32_t ja = net.client().localPlayerNumber();
  if (v && v->viewNumber != 0 && net.client().inRoom() && v->ownerNumber() != ja)
    v->transferOwnership(ja);
  gettingIn();
}

void carSetup::gettingIn() {
  Network& net = Network::of(world());
  GameObject& postac = mchcm ? *mchcm : gameObject();
  NetworkView* mojWidok = Network::viewOf(postac);
  // Sent as the second argument of allowIn, which the call's rule accepts only if it is a view of
  // the sender. It is 0 when the character has no view.
  idOfCharacter = mojWidok ? mojWidok->viewNumber : 0;
  // Every client, this one included, hears of it; outside a room only this one.
  auto oglos = [&](carTrigger* pojazd, bool wolny) {
    NetworkView* v = pvOfCar.get();
    // A successful send must end here, since the call goes to all clients and a direct call would
    // run allowIn a second time. The direct call serves when there is no view, no room or the send
    // returns false.
    if (v && net.client().inRoom() && siec::allowIn.send(net, *v, wolny, idOfCharacter)) return;
    if (pojazd) pojazd->allowIn(wolny, idOfCharacter);
  };

  if (inCar) {
    // Taken from ct rather than pvOfCar, so the handler below belongs to the vehicle that was
    // boarded.
    carTrigger* pojazd = ct.get();
    oglos(pojazd, true);
    pokaz(carCtrl, false);
    pokaz(UIGry, true);
    // The camera is the first child of the rig; it goes back to its on-foot place and faces along
    // the rig again.
    if (cam && cam->transform().childCount() > 0) {
      Transform* kamera = cam->transform().child(0);
      kamera->setLocalPosition(kMiejsceKamery);
      kamera->setLocalRotation(Quat());
    }
    ustawRotator(true);
    ustawOgranicznik(true);
    // The entry holds pointers to member functions of this class, one for each direction. A
    // vehicle of no known kind gives null, and then only the steps common to all kinds run.
    if (const RodzajPojazdu* r = pojazd ? rodzajPojazdu(pojazd->gameObject()) : nullptr)
      (this->*r->wysiadanie)(*pojazd);
    ustawNapis("IN");
  } else {
    // Looked up and tested again because gettingIn is also registered under its own name and can
    // run without getInToCar.
    NetworkView* v = pvOfCar.get();
    carTrigger* pojazd = v ? v->gameObject().component<carTrigger>() : nullptr;
    // Nothing in reach, a wreck, or someone else sits inside: nobody else can board.
    if (!pojazd || pojazd->zniszczony() || pojazd->inObj) return;
    oglos(pojazd, false);
    ct = Ref<carTrigger>(pojazd);
    ustawNapis("OUT");
    ustawOgranicznik(false);
    if (const RodzajPojazdu* r = rodzajPojazdu(pojazd->gameObject()))
      (this->*r->wsiadanie)(*pojazd);
  }
  // A refused boarding returns before this line, so the flag turns only when the change went
  // through.
  inCar = !inCar;
}

// --- Leaving, by kind

void carSetup::wysiadzZSamochodu(carTrigger&) {
  if (vc) vc->setEnabled(false);
}

void carSetup::wysiadzZRobota(carTrigger& pojazd) {
  pokazRobotObjs(true);
  ustawCelownikNaSrodku(celownik.get());
  pokaz(celownik, false);
  pokaz(strzelanieZrobota, false);
  if (pojazd.chCtrl) pojazd.chCtrl->setEnabled(false);
  ustawObracany(&postac());
  if (sf) sf->setEnabled(false);
}

// Gives back what wsiadzDoCzolgu hid. The rotator is not switched on here because gettingIn did
// that before it called this handler.
void carSetup::wysiadzZCzolgu(carTrigger&) {
  pokazRobotObjs(true);
  if (vc) vc->setEnabled(false);
  ustawCelownikNaSrodku(celownik.get());
  pokaz(celownik, false);
  pokaz(strzelanieZczolgu, false);
  ustawObracany(&postac());
  pokaz(joystick, true);
  pokaz(touchpad, true);
}

void carSetup::wysiadzZSamolotu(carTrigger& pojazd) {
  pokazRobotObjs(true);
  if (sf) sf->setEnabled(false);
  ustawObracany(&postac());
  pokaz(joystick, true);
  pokaz(touchpad, true);
  pokaz(airplaneCtrls, false);
  // The flight component is left enabled here and only gets this routine started, so an airplane
  // left in the air is not cut off from its frame updates at once.
  if (auto* lot = pojazd.gameObject().component<game::airplaneCtrl>())
    lot->startRoutine("disableWhenHitGround");
}

// --- Boarding, by kind

void carSetup::jedz(carTrigger& pojazd) {
  vCtrl = Ref<WheeledVehicle>(pojazd.gameObject().component<WheeledVehicle>());
  if (vc) {
    vc->target = vCtrl;
    vc->setEnabled(true);
  }
  // Comes last because the buttons are bound to vc; without a vc their old handlers are cleared
  // and nothing new is bound.
  settingCarCtrl();
}

// The follow camera watches the vehicle's first child (its body), or the root.
void carSetup::sledz(carTrigger& pojazd) {
  if (!sf) return;
  Transform& t = pojazd.transform();
  sf->target = Ref<GameObject>(t.childCount() > 0 ? &t.child(0)->gameObject() : &t.gameObject());
  sf->setEnabled(true);
}

void carSetup::wsiadzDoSamochodu(carTrigger& pojazd) {
  ustawRotator(false);
  // A car hides the whole on-foot display, while the other kinds hide just robotObjsToDisable and
  // leave UIGry as it is.
  pokaz(UIGry, false);
  pokaz(carCtrl, true);
  jedz(pojazd);
}

void carSetup::wsiadzDoRobota(carTrigger& pojazd) {
  pokazRobotObjs(false);
  pokaz(strzelanieZrobota, true);
  // The aim marker shows what the machine's guns aim at (on foot there is the crosshair).
  pokaz(celownik, true);
  // The weapon sits on the player's display, not on the machine, so each boarding has to hand it
  // the robot of the vehicle just entered.
  if (auto* bron = bronNa(strzelanieZrobota.get())) bron->robot = pojazd.robot;
  if (pojazd.sc && pojazd.chCtrl) pojazd.chCtrl->setEnabled(true);
  pojazd.startRoutine("robotCtrl");
  ustawObracany(&pojazd.gameObject());
  sledz(pojazd);
}

void carSetup::wsiadzDoCzolgu(carTrigger& pojazd) {
  pokazRobotObjs(false);
  ustawRotator(false);
  pokaz(celownik, true);
  pokaz(carCtrl, true);
  pokaz(strzelanieZczolgu, true);
  if (auto* bron = bronNa(strzelanieZczolgu.get())) bron->robot = pojazd.robot;
  pokaz(joystick, false);
  pokaz(touchpad, false);
  // A tank uses the same camera and the same four buttons as a car, which is why carCtrl is shown
  // and the joystick and touchpad are hidden.
  jedz(pojazd);
  pojazd.startRoutine("tankCtrl");
}

void carSetup::wsiadzDoSamolotu(carTrigger& pojazd) {
  pokazRobotObjs(false);
  // The button list airplaneCtrl, a member of this class, hides the component class of the same
  // name, hence the game:: in front.
  auto* lot = pojazd.gameObject().component<game::airplaneCtrl>();
  if (lot) lot->setEnabled(true);
  sledz(pojazd);
  pokaz(joystick, false);
  pokaz(touchpad, false);
  // Must be stored before settingAirCtrl, which binds the buttons to it. If the vehicle has no
  // flight component this becomes empty and the buttons stay unbound.
  airplaneCtrlScript = Ref<game::airplaneCtrl>(lot);
  Transform* panel = airplaneCtrls ? &airplaneCtrls->transform() : nullptr;
  // Weapon controls are found by position: child 4 of the panel for a jet, child 3 for other
  // aircraft. With four children child 3 is found and child 4 is null, so reordering the panel in
  // the scene changes which controls are used.
  Transform* odrzutowca = panel && panel->childCount() > 4 ? panel->child(4) : nullptr;
  Transform* smiglowca = panel && panel->childCount() > 3 ? panel->child(3) : nullptr;
  const bool jet = lot && lot->f16;
  if (jet && odrzutowca) {
    // A jet has a weapon on each button that carries the component, while the other panel carries
    // a single one itself.
    for (Transform* przycisk : odrzutowca->children())
      if (auto* bron = bronNa(&przycisk->gameObject())) bron->robot = pojazd.robot;
    odrzutowca->gameObject().setActive(true);
  } else if (!jet) {
    if (odrzutowca) odrzutowca->gameObject().setActive(false);
    if (auto* bron = smiglowca ? bronNa(&smiglowca->gameObject()) : nullptr)
      bron->robot = pojazd.robot;
  }
  GameObject& ja = postac();
  // Again found by position: the character's fourth child is hidden for a jet and shown for other
  // aircraft.
  if (ja.transform().childCount() > 3) ja.transform().child(3)->gameObject().setActive(!jet);
  pokaz(airplaneCtrls, true);
  settingAirCtrl();
}

// Handlers of the vehicle boarded before are dropped with the lists they were in.
void carSetup::wyczyscPrzyciski(const std::vector<Ref<PointerEvents>>& przyciski) {
  // The list is shared by car and airplane buttons and never shrinks: after four car buttons,
  // three airplane buttons replace entries 0 to 2 and entry 3 stays.
  eventTriggers.resize(std::max<size_t>(eventTriggers.size(), przyciski.size()));
  for (size_t i = 0; i < przyciski.size(); ++i) {
    eventTriggers[i] = przyciski[i];
    if (PointerEvents* p = przyciski[i].get()) {
      p->onDown.clear();
      p->onUp.clear();
    }
  }
}

void carSetup::settingCarCtrl() {
  wyczyscPrzyciski(accel);
  // Indexed by button: forward 1, back -1, then steering by 1 and -1. Release sends 0 to the same
  // input, which ends the push.
  const float wcisniety[4] = {1, -1, 1, -1};
  for (int i = 0; i < 4; ++i) {
    setupEvents(RodzajZdarzenia::PointerDown, wcisniety[i], i);
    setupEvents(RodzajZdarzenia::PointerUp, 0, i);
  }
}

void carSetup::settingAirCtrl() {
  wyczyscPrzyciski(airplaneCtrl);
  // Button 0 is the throttle; 1 and 2 turn by 1 and -1.
  const float wcisniety[3] = {1, 1, -1};
  for (int i = 0; i < 3; ++i) {
    setupEventsForAirplane(RodzajZdarzenia::PointerDown, wcisniety[i], i);
    setupEventsForAirplane(RodzajZdarzenia::PointerUp, 0, i);
  }
}

void carSetup::setupEvents(RodzajZdarzenia kind, float value, int triggerChild) {
  // A scene with fewer buttons than the loops expect leaves the missing ones out.
  if (triggerChild < 0 || size_t(triggerChild) >= accel.size()) return;
  PointerEvents* przycisk = accel[size_t(triggerChild)].get();
  if (!przycisk || !vc) return;
  static const char* const wejscia[4] = {"accelerateForward", "accelerateBack", "steer", "steer"};
  UiEvent& zdarzenie = kind == RodzajZdarzenia::PointerDown ? przycisk->onDown : przycisk->onUp;
  // The value is fixed at binding, so button 1 sends -1 to accelerateBack on each press. The limit
  // of 3 keeps the index inside the table; a button 5 would steer.
  zdarzenie.bind(*vc, wejscia[std::min(triggerChild, 3)], {Value(value)});
}

void carSetup::setupEventsForAirplane(RodzajZdarzenia kind, float value, int triggerChild) {
  if (triggerChild < 0 || size_t(triggerChild) >= airplaneCtrl.size()) return;
  PointerEvents* przycisk = airplaneCtrl[size_t(triggerChild)].get();
  if (!przycisk || !airplaneCtrlScript) return;
  UiEvent& zdarzenie = kind == RodzajZdarzenia::PointerDown ? przycisk->onDown : przycisk->onUp;
  // Both turn buttons share one method and differ only in the bound value.
  zdarzenie.bind(*airplaneCtrlScript, triggerChild == 0 ? "airplaneAccerFd" : "airplaneSteer",
                 {Value(value)});
}

KOSTKA_REGISTER(carSetup) {
  t.field("mchcm", &carSetup::mchcm);
  t.field("pvOfCar", &carSetup::pvOfCar);
  t.field("accel", &carSetup::accel);
  t.field("airplaneCtrl", &carSetup::airplaneCtrl);
  t.field("idOfCharacter", &carSetup::idOfCharacter);
  t.field("vc", &carSetup::vc);
  t.field("sf", &carSetup::sf);
  t.field("ct", &carSetup::ct);
  t.field("eventTriggers", &carSetup::eventTriggers);
  t.field("vCtrl", &carSetup::vCtrl);
  t.field("airplaneCtrlScript", &carSetup::airplaneCtrlScript);
  t.field("inCar", &carSetup::inCar);
  t.field("carIn", &carSetup::carIn);
  t.field("carCtrl", &carSetup::carCtrl);
  t.field("UIGry", &carSetup::UIGry);
  t.field("cam", &carSetup::cam);
  t.field("celownik", &carSetup::celownik);
  t.field("strzelanieZrobota", &carSetup::strzelanieZrobota);
  t.field("strzelanieZczolgu", &carSetup::strzelanieZczolgu);
  t.field("joystick", &carSetup::joystick);
  t.field("touchpad", &carSetup::touchpad);
  t.field("airplaneCtrls", &carSetup::airplaneCtrls);
  t.field("robotObjsToDisable", &carSetup::robotObjsToDisable);
  t.field("pasekEnergii", &carSetup::pasekEnergii);
  t.field("ren", &carSetup::ren);
  t.field("_rBody", &carSetup::_rBody);
  t.method("getInToCar", &carSetup::getInToCar);
  t.method("gettingIn", &carSetup::gettingIn);
  t.method("settingCarCtrl", &carSetup::settingCarCtrl);
  t.method("settingAirCtrl", &carSetup::settingAirCtrl);
  t.method("setupEvents", &carSetup::setupEvents);
  t.method("setupEventsForAirplane", &carSetup::setupEventsForAirplane);
}

}  // namespace kostka::game
