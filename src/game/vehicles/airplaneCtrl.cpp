/*
 * Keeps the last throttle and turn input and applies both in every frame. Throttle 1 selects
 * powered flight and anything else the glide, and the body changes between kinematic and falling
 * only when that choice changes. Contacts keep one touched collider, which the switch-off routine
 * waits for.
 */
#include "game/vehicles/airplaneCtrl.h"

#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"

namespace kostka::game {
namespace {

constexpr float kPredkoscMaks = 50;
constexpr float kPrzyspieszenie = 10;    // units per second, each second
constexpr float kPulapWznoszenia = 100;  // below this height a held throttle climbs
constexpr float kSkret = 25;             // degrees per second of turn input

}  // namespace

void airplaneCtrl::airplaneAccerFd(float f) {
  accer = f;
  if (Body* b = rb.get()) b->setConstraints(FreezeRotationZ);
}

void airplaneCtrl::airplaneSteer(float f) {
  steer = f;
}

// Moves go through the transform, which a kinematic body follows and a falling one is placed by.
void airplaneCtrl::frame(float dt) {
  Body* b = rb.get();
  Transform& t = transform();
  if (accer == 1) {
    if (b && !b->isKinematic()) {
      b->setKinematic(true);
      b->setDrag(0);
    }
    if (speed < kPredkoscMaks) speed += kPrzyspieszenie * dt;
    Vec3 kierunek = t.forward();
    // An eighth of the up vector is added to the nose direction: in level flight at speed 40 the
    // plane climbs 5 units per second.
    if (t.position().y < kPulapWznoszenia) kierunek += t.up() / 8;
    t.setPosition(t.position() + kierunek * accer * speed * dt);
  } else {
    if (b && b->isKinematic()) {
      b->setDrag(2);
      b->setKinematic(false);
    }
    // Speed survives the release of the throttle: from 50 it takes about 5 seconds to run out, and
    // after that only the body's own fall moves the plane.
    if (speed > 0) {
      t.setPosition(t.position() + (t.forward() - t.up() / 8) * speed * dt);
      speed -= kPrzyspieszenie * dt;
    }
  }
  t.rotate(Vec3::up(), steer * kSkret * dt, Space::World);
  const Vec3 katy = t.euler();
  // Pitch and heading are kept while roll is set back to zero after each turn.
  t.setEuler({katy.x, katy.y, 0});
}

void airplaneCtrl::contactBegan(const Contact& contact) {
  c = Ref<Collider>(contact.collider);
}

void airplaneCtrl::contactEnded(const Contact& contact) {
  // Only the end of the recorded contact clears it: touching A, then B, then leaving A keeps B.
  if (c.get() == contact.collider) c = {};
}

Routine airplaneCtrl::disableWhenHitGround() {
  // A plane already standing on something meets this condition without a new contact.
  co_await until([this] { return bool(c); });
  setEnabled(false);
}

KOSTKA_REGISTER(airplaneCtrl) {
  t.field("accer", &airplaneCtrl::accer);
  t.field("steer", &airplaneCtrl::steer);
  t.field("rb", &airplaneCtrl::rb);
  t.field("speed", &airplaneCtrl::speed);
  t.field("c", &airplaneCtrl::c);
  t.field("f16", &airplaneCtrl::f16);
  t.field("smiglo", &airplaneCtrl::smiglo);
  t.method("airplaneAccerFd", &airplaneCtrl::airplaneAccerFd);
  t.method("airplaneSteer", &airplaneCtrl::airplaneSteer);
  t.method("disableWhenHitGround", &airplaneCtrl::disableWhenHitGround);
}

}  // namespace kostka::game
