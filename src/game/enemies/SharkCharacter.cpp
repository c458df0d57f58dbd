/*
 * Turns steering values set from outside into forces, torques and animation parameters, and takes
 * hits until health runs out. A hit enters through trafiony, which plays the reaction, lowers hp
 * and calls Death at zero. Death clears isLived, and that flag then stops both the physics step
 * and further damage.
 */
#include "game/enemies/SharkCharacter.h"

#include <algorithm>

#include "engine/media/animator.h"
#include "engine/physics/body.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/enemies/SharkChaseAttackScript.h"

namespace kostka::game {

namespace {
constexpr float kSilaNaprzod = 3000;
constexpr float kSilaSkretu = 3000;
constexpr float kSilaPrzechylu = 1000;
constexpr float kPowierzchniaOd = 0;  // the water's surface band the shark keeps to
constexpr float kPowierzchniaDo = 0.1f;
}  // namespace

void SharkCharacter::created() {
  anim_ = gameObject().component<AnimationController>();
  body_ = gameObject().component<Body>();
}

void SharkCharacter::physicsStep(float) {
  if (!isLived) return;
  Transform& t = transform();
  if (Body* b = body_.get()) {
    b->addForce(t.forward() * forwardAccerelation * kSilaNaprzod);
    b->addTorque(t.up() * turnAccerelation * kSilaSkretu);
    b->addTorque(t.forward() * rollAccerelation * kSilaPrzechylu);
  }
  if (AnimationController* a = anim_.get()) {
    a->setFloat("Forward", forwardAccerelation);
    a->setFloat("Turn", turnAccerelation);
    a->setFloat("Roll", rollAccerelation);
  }
  // Never nose up or down, and never leave the surface.
  Vec3 e = t.euler();
  t.setEuler({0, e.y, e.z});
  Vec3 p = t.position();
  // Only the height is corrected: a shark at y = 0.3 is put back to 0.1, one at -0.2 to 0.
  t.setPosition({p.x, std::clamp(p.y, kPowierzchniaOd, kPowierzchniaDo), p.z});
}

void SharkCharacter::Bite() {
  if (AnimationController* a = anim_.get()) a->setTrigger("Bite");
}

void SharkCharacter::Hit() {
  if (AnimationController* a = anim_.get()) a->setTrigger("Hit");
}

void SharkCharacter::Death() {
  if (!isLived) return;
  if (AnimationController* a = anim_.get()) a->setTrigger("Death");
  isLived = false;
  gameObject().tag = "Untagged";
  // The physics step adds no more forces now, but the body could still drift on with the speed it
  // has.
  if (Body* b = body_.get()) b->setConstraints(FreezeAll);
  if (transform().childCount() > 2) transform().child(2)->gameObject().setActive(false);
  // The chase does not read isLived, so left enabled it would go on biting the player.
  if (auto* poscig = gameObject().component<SharkChaseAttackScript>()) poscig->setEnabled(false);
}

SkutekTrafienia SharkCharacter::trafiony(const Trafienie&) {
  // A dead shark still counts as struck, but the killing blow alone reports Zabity.
  if (!isLived) return SkutekTrafienia::Trafiony;
  Hit();
  // From 100 hp, death takes at least 12 hits (11 x 9 = 99) and at most 20 (20 x 5 = 100).
  hp -= world().random().rangeInclusive(5, 9);
  if (hp > 0) return SkutekTrafienia::Trafiony;
  Death();
  return SkutekTrafienia::Zabity;
}

KOSTKA_REGISTER(SharkCharacter) {
  t.field("forwardAccerelation", &SharkCharacter::forwardAccerelation);
  t.field("turnAccerelation", &SharkCharacter::turnAccerelation);
  t.field("upDownAccerelation", &SharkCharacter::upDownAccerelation);
  t.field("rollAccerelation", &SharkCharacter::rollAccerelation);
  t.field("hp", &SharkCharacter::hp);
  t.field("isLived", &SharkCharacter::isLived);
  t.method("Bite", &SharkCharacter::Bite);
  t.method("Hit", &SharkCharacter::Hit);
  t.method("Death", &SharkCharacter::Death);
}

}  // namespace kostka::game
