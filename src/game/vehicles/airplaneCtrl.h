#pragma once
// The flight model of an airplane of a match, fed by the throttle and turn buttons. While the
// throttle is held the plane flies kinematically along its nose, speeding up by 10 units per
// second to at most 50 and climbing while below height 100; released, it glides down, slowing
// by 10 units per second, and gravity with drag 2 takes over. It turns about the vertical by
// 25 degrees per second of turn input and never rolls. On only on the pilot's client.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Body;
class Collider;
struct Contact;
}  // namespace kostka

namespace kostka::game {

class airplaneCtrl : public Component {
 public:
  float accer = 0;
  float steer = 0;
  Ref<Body> rb;
  float speed = 0;
  Ref<Collider> c;  // what the airplane touches now; empty when nothing
  bool f16 = false;
  bool smiglo = false;

  void airplaneAccerFd(float f);
  void airplaneSteer(float f);
  Routine disableWhenHitGround();

  void frame(float dt) override;
  void contactBegan(const Contact& contact) override;
  void contactEnded(const Contact& contact) override;
};

}  // namespace kostka::game
