#pragma once
// A creature of the multiplayer maps, one replicated object of the room. By its behaviour it
// chases a player from the start, chases a player who comes near, or waits until it is
// attacked. It bites the player it reaches, takes 10 points from every hit that all clients
// hear of (hits arrive through `traf` on its body), shows a health bar, and when it dies a fresh
// creature takes its place at home.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/value.h"
#include "game/core/trafienie.h"

namespace kostka {
class AnimationController;
class AudioSource;
class NavAgent;
class NetworkView;
class SphereCollider;
}  // namespace kostka

namespace kostka::game {

class enemyCtrl : public Component, public Trafialny {
 public:
  enum class zachowanie { bardzoAgresywny, agresywny, neutralny, pasywny, tchorzliwy };
  enum class rodzajPrzeciwnika { postac1, postac2, postac3 };  // the looks

  int zasieg = 10;  // kept for the scenes; the creature does not read it
  int hp = 100;
  Ref<AnimationController> anim;  // of the visible look
  Ref<NetworkView> pv;
  rodzajPrzeciwnika mojaPostac = rodzajPrzeciwnika::postac1;  // index of the visible child
  zachowanie mojeZachowanie = zachowanie::bardzoAgresywny;
  Ref<GameObject> player;  // the player being chased
  Vec3 initPos;            // home: where it stood at start-up
  Ref<GameObject> pasek;   // the health bar: child 0 of child 0 of the visible look
  Vec3 celUcieczki;        // where a cowardly creature last ran to

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;
  void triggerLeft(Collider& other) override;

  // A hit, heard by every client (a remote call to all, buffered).
  void atakowany();
  // A weapon's hit on this client: the shooter takes the creature over (the flame does not)
  // and every client hears of it ("atakowany"). Blood and sparks are the weapon's.
  SkutekTrafienia trafiony(const Trafienie& t) override;

  Routine idzZaGraczem();
  Routine reachPos();
  void wlaczAnimacjeIdle() {}
  void wlaczAnimacjeRun() {}

 private:
  GameObject* cialo() const;
  // This client's copy moves the creature (its owner's, or the master's while the room has it).
  bool steruje() const;
  // Whom the steering copy chases (and sets `player` to); nullptr when nobody can be chased.
  GameObject* celPogoni();
  void przejmij();
  void biegnie(bool b);

  Ref<SphereCollider> sc_;
  Ref<NavAgent> nma_;
  Ref<AudioSource> aSource_;
  Vec3 poprzednia_;  // position at the last frame
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::enemyCtrl::zachowanie> {
  static std::vector<std::string> names() {
    return {"bardzoAgresywny", "agresywny", "neutralny", "pasywny", "tchorzliwy"};
  }
};
template <>
struct EnumNames<game::enemyCtrl::rodzajPrzeciwnika> {
  static std::vector<std::string> names() { return {"postac1", "postac2", "postac3"}; }
};
}  // namespace kostka
