#pragma once
// A shared vehicle of a match (car, tank, walking robot, airplane): who is in reach, who sits
// inside, its health and its destruction. Every client runs the two remote-call handlers
// "allowIn" (boarding and leaving) and "hpMaszyna" (damage), in the order they were sent; the
// robot's and the tank's control routines run on the driver's client.
//
// Hits arrive through the hit path (`Trafialny`): a weapon that strikes one of the vehicle's hit
// colliders (the collider tags of rodzajePojazdow.h) calls `traf`, which lands here; the
// hit is announced to every client as "hpMaszyna" with 1 for a projectile of a vehicle weapon
// (the record's weapon "rakieta" or "naboj": 10 points) and 0 for anything else (1 point).
// Outside a room the hit is applied here alone.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "game/core/trafienie.h"

namespace kostka {
class Collider;
class SphereCollider;
class CharacterCapsule;
class AnimationController;
class NetworkView;
}  // namespace kostka

namespace kostka::game {

class carSetup;
class strzelanieZrobota_multi;

class carTrigger : public Component, public Trafialny {
 public:
  Ref<carSetup> cs;
  Ref<Collider> col;
  Ref<NetworkView> pv;
  std::vector<Ref<Collider>> allColl;
  bool inObj = false;
  Ref<AnimationController> mojAnimator;
  Ref<CharacterCapsule> chCtrl;
  Ref<GameObject> robot;
  int hpValue = 100;
  std::vector<Ref<GameObject>> robotParts;
  Ref<SphereCollider> sc;
  Ref<strzelanieZrobota_multi> s;
  Ref<GameObject> m;  // the character named by the last "allowIn"
  Ref<GameObject> pasekHP;

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;
  void triggerLeft(Collider& other) override;

  void allowIn(bool allow, int idOfCharacter);
  void hpMaszyna(int type);
  SkutekTrafienia trafiony(const Trafienie& t) override;
  // The hit path by name (tools, scripts): a hit by the named weapon.
  void trafionyPrzez(std::string bron);

  Routine robotCtrl();
  Routine tankCtrl();
  // The shared timed removal: the owner removes the vehicle for every client, the others
  // their own copy.
  void usunPojazd();

  bool zniszczony() const { return zniszczony_; }
  // Whose character is inside (the last child that carries a carSetup), or nullptr.
  GameObject* pasazer() const;

 private:
  void zniszcz();
  void dolaczylDoPokoju();
  void pokazPrzyciskWejscia(carSetup* kto, bool pokaz);
  bool bylKinematyczny_ = false;
  bool zapamietanyKinematyczny_ = false;
  bool zniszczony_ = false;
};

}  // namespace kostka::game
