#pragma once
// Boarding and leaving a shared vehicle, on the player's networked character. On its owner's
// client the enter/exit button calls `getInToCar`: it takes the vehicle over, announces the
// boarding or leaving to every client ("allowIn") and switches the display, the camera and the
// on-screen controls for the kind of vehicle (its row in rodzajePojazdow.h). The character's
// display handles that boarding switches are fields here.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/ui_types.h"
#include "engine/value.h"

namespace kostka {
class NetworkView;
class PointerEvents;
class VehicleCamera;
class FollowCamera;
class WheeledVehicle;
class CharacterCapsule;
class Renderer;
class Label;
}  // namespace kostka

namespace kostka::game {

class carTrigger;
class airplaneCtrl;

// Which pointer event of a button a handler is added to.
enum class RodzajZdarzenia { PointerDown, PointerUp };

class carSetup : public Component {
 public:
  Ref<GameObject> mchcm;  // this character
  Ref<NetworkView> pvOfCar;
  std::vector<Ref<PointerEvents>> accel;         // forward, back, steer +1, steer -1
  std::vector<Ref<PointerEvents>> airplaneCtrl;  // throttle, turn +1, turn -1
  int idOfCharacter = 0;
  Ref<VehicleCamera> vc;
  Ref<FollowCamera> sf;
  Ref<carTrigger> ct;
  std::vector<Ref<PointerEvents>> eventTriggers{4};
  Ref<WheeledVehicle> vCtrl;
  Ref<game::airplaneCtrl> airplaneCtrlScript;
  bool inCar = false;

  // The character's handles.
  Ref<GameObject> carIn;  // first child: the "IN"/"OUT" label
  Ref<GameObject> carCtrl;
  Ref<GameObject> UIGry;
  Ref<GameObject> cam;  // first child: vehicle and follow camera; parent: rotator and limiter
  Ref<GameObject> celownik;
  Ref<GameObject> strzelanieZrobota;
  Ref<GameObject> strzelanieZczolgu;
  Ref<GameObject> joystick;
  Ref<GameObject> touchpad;
  Ref<GameObject> airplaneCtrls;  // child 3: propeller weapon button, child 4: jet buttons
  std::vector<Ref<GameObject>> robotObjsToDisable;
  Ref<GameObject> pasekEnergii;
  Ref<Renderer> ren;
  Ref<CharacterCapsule> _rBody;

  void started() override;
  void frame(float dt) override;

  void getInToCar();
  void gettingIn();
  void settingCarCtrl();
  void settingAirCtrl();
  void setupEvents(RodzajZdarzenia kind, float value, int triggerChild);
  void setupEventsForAirplane(RodzajZdarzenia kind, float value, int triggerChild);

  // What boarding and leaving do for each kind of vehicle (the rows of rodzajePojazdow.h).
  void wsiadzDoSamochodu(carTrigger& pojazd);
  void wysiadzZSamochodu(carTrigger& pojazd);
  void wsiadzDoCzolgu(carTrigger& pojazd);
  void wysiadzZCzolgu(carTrigger& pojazd);
  void wsiadzDoRobota(carTrigger& pojazd);
  void wysiadzZRobota(carTrigger& pojazd);
  void wsiadzDoSamolotu(carTrigger& pojazd);
  void wysiadzZSamolotu(carTrigger& pojazd);

  // The enter/exit button's label.
  void ustawNapis(const char* napis);
  // The on-foot view's place for the camera rig's first child.
  static constexpr Vec3 kMiejsceKamery{0, 0.38f, -1.79f};

 private:
  void ustawRotator(bool wlaczony);
  void ustawOgranicznik(bool wlaczony);
  void ustawObracany(GameObject* obracany);
  void pokaz(const Ref<GameObject>& o, bool widoczny);
  void pokazRobotObjs(bool widoczne);
  GameObject& postac() { return mchcm ? *mchcm : gameObject(); }
  void jedz(carTrigger& pojazd);   // the wheels take the controls and the vehicle camera
  void sledz(carTrigger& pojazd);  // the follow camera watches the vehicle
  void wyczyscPrzyciski(const std::vector<Ref<PointerEvents>>& przyciski);

  Vec2f osie_;  // the stick's axes as last handed to the car
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::RodzajZdarzenia> {
  static std::vector<std::string> names() { return {"PointerDown", "PointerUp"}; }
};
}  // namespace kostka
