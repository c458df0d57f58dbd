#pragma once
// The weapons of a vehicle: robot guns, the jet's machine gun and rocket pods, the propeller
// plane's gun, the tank cannon and the bomb. One instance sits behind each vehicle weapon
// button of the character; boarding points `robot` at the vehicle's weapon rig. Every shot is
// created for every client through the room service; the projectiles find their targets alone.
//
// Rig layout: robot guns: each child of the rig, muzzle = its first child; jet guns and rocket
// pods: each child of the rig's second child is a muzzle; tank cannon and bomb bay: the first
// child of the rig's first child.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class strzelanieZrobota_multi : public Component {
 public:
  Ref<GameObject> robot;
  bool canShoot = true;

  void strzelajZbroni();
  void strzelajZf16();
  void startRockets();
  void strzelajZczolgu();
  void zrzucBombe();
  void przestanStrzelac();
  void resetBtnBomb();

  void setTarget(bool x, Ref<GameObject> target);
  void setTargetTank(bool x, Ref<GameObject> target);

  Routine shooting();
  Routine f16minigun();
  Routine rockets();
  Routine tankShoot();

 private:
  // A projectile (and its flash) at a muzzle, for every client.
  void strzal(GameObject& lufa, bool zBlyskiem, const char* pocisk);
  Transform* lufaCzolgu() const;
};

}  // namespace kostka::game
