/*
 * Keeps a body's settings in plain fields and pushes them onto a Bullet rigid body while one
 * exists. Activation hands the body to the physics world; most setters store their value and then
 * call apply, which does nothing until there is a rigid body. Velocities set before that wait in
 * the start fields, whereas forces are dropped. Angular velocity is in degrees for callers and in
 * radians inside Bullet.
 */
#include "engine/physics/body.h"

#include <cmath>

#include "engine/clock.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

namespace {

// Reads only the low three bits, so rotation bits must be shifted down by 3 first; 5 gives "xz".
std::string axesText(int bits) {
  std::string s;
  if (bits & 1) s += 'x';
  if (bits & 2) s += 'y';
  if (bits & 4) s += 'z';
  return s;
}

// Other characters are ignored and repeats do no harm: "xz" gives 1 | 4 = 5, and an empty text
// gives 0.
int axesBits(const std::string& text) {
  int bits = 0;
  for (char ch : text) {
    if (ch == 'x' || ch == 'X') bits |= 1;
    if (ch == 'y' || ch == 'Y') bits |= 2;
    if (ch == 'z' || ch == 'Z') bits |= 4;
  }
  return bits;
}

// Drag slows a body by 1 / (1 + drag * step) each step; Bullet's damping d slows it by
// (1 - d) ^ step.
float dampingFor(float drag) {
  // Written as a negation so that NaN also ends up as no damping.
  if (!(drag > 0)) return 0;
  const float h = Clock::kPhysicsStep;
  float perStep = 1.0f / (1.0f + drag * h);
  // Solves (1 - d) ^ h = perStep for d. Were h 0.02 and drag 1, perStep would be 1 / 1.02 and d
  // about 0.63.
  return clamp(1.0f - std::pow(perStep, 1.0f / h), 0.0f, 1.0f);
}

btVector3 factors(int bits) {
  return {bits & 1 ? 0.0f : 1.0f, bits & 2 ? 0.0f : 1.0f, bits & 4 ? 0.0f : 1.0f};
}

}  // namespace

Body::Body() = default;

Body::~Body() {
  if (physics_ && slot_ >= 0) physics_->removeBody(*this);
}

void Body::activated() {
  physics_ = findPhysics(world());
  if (!physics_) {
    log::once(log::Level::Error,
              "bodies need a physics world: call installPhysics(world) at start-up");
    return;
  }
  physics_->addBody(*this);
}

void Body::deactivated() {
  if (physics_ && slot_ >= 0) physics_->removeBody(*this);
}

void Body::apply() {
  if (!rigid_) return;
  btRigidBody& rb = *rigid_;
  float m = kinematic_ ? 0.0f : mass_;
  btVector3 inertia(0, 0, 0);
  // An empty compound has no extent to derive inertia from, so the inertia stays zero and the body
  // does not turn.
  if (m > 0 && compound_->getNumChildShapes() > 0) compound_->calculateLocalInertia(m, inertia);
  // Mass goes before gravity, because Bullet's setGravity turns the acceleration into a force
  // using the current mass. Mass 0 marks the body as immovable by forces.
  rb.setMassProps(m, inertia);
  rb.updateInertiaTensor();
  rb.setDamping(dampingFor(drag_), dampingFor(angularDrag_));
  rb.setLinearFactor(factors(constraints_));
  rb.setAngularFactor(factors(constraints_ >> 3));
  int flags = rb.getFlags();
  // The flag keeps Bullet's world from putting its own gravity on a body that opted out.
  rb.setFlags(useGravity_ ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
  rb.setGravity(useGravity_ && !kinematic_ ? toBt(physics_->gravity()) : btVector3(0, 0, 0));
  if (!kinematic_) rb.activate(true);
}

void Body::setMass(float mass) {
  // Catches zero, negative and NaN; a zero mass would make Bullet treat the body as static.
  if (!(mass > 0)) {
    log::error("Body on '{}': mass {} is not positive; using 1", objectPath(gameObject()), mass);
    mass = 1;
  }
  mass_ = mass;
  apply();
}

void Body::setDrag(float drag) {
  drag_ = std::max(0.0f, drag);
  apply();
}

void Body::setAngularDrag(float drag) {
  angularDrag_ = std::max(0.0f, drag);
  apply();
}

void Body::setKinematic(bool kinematic) {
  if (kinematic == kinematic_) return;
  kinematic_ = kinematic;
  // Kinematic and dynamic bodies belong to different collision groups, which Bullet takes when a
  // body is added, so apply alone is not enough.
  if (physics_ && slot_ >= 0) physics_->rebuildBody(*this);
}

void Body::setUseGravity(bool use) {
  useGravity_ = use;
  apply();
}

void Body::setConstraints(int constraints) {
  constraints_ = constraints & FreezeAll;
  apply();
  // Frozen axes stop at once.
  if (rigid_) setVelocity(velocity());
}

std::string Body::freezePosition() const {
  return axesText(constraints_);
}
void Body::setFreezePosition(std::string axes) {
  // Keeps the rotation bits and replaces the position bits: with rotation y frozen (16), "xz"
  // gives 16 | 5 = 21.
  setConstraints((constraints_ & FreezeRotation) | axesBits(axes));
}
std::string Body::freezeRotation() const {
  return axesText(constraints_ >> 3);
}
void Body::setFreezeRotation(std::string axes) {
  setConstraints((constraints_ & FreezePosition) | (axesBits(axes) << 3));
}

Vec3 Body::velocity() const {
  return rigid_ ? fromBt(rigid_->getLinearVelocity()) : startVelocity_;
}

void Body::setVelocity(Vec3 v) {
  if (!rigid_) {
    startVelocity_ = v;
    return;
  }
  if (kinematic_) return;
  // The factor is 0 on frozen axes, which is how setConstraints stops motion along them.
  rigid_->setLinearVelocity(toBt(v) * rigid_->getLinearFactor());
  rigid_->activate(true);
}

Vec3 Body::angularVelocity() const {
  return rigid_ ? fromBt(rigid_->getAngularVelocity()) * kRadToDeg : startAngularVelocity_;
}

void Body::setAngularVelocity(Vec3 degreesPerSecond) {
  if (!rigid_) {
    startAngularVelocity_ = degreesPerSecond;
    return;
  }
  if (kinematic_) return;
  rigid_->setAngularVelocity(toBt(degreesPerSecond * kDegToRad) * rigid_->getAngularFactor());
  rigid_->activate(true);
}

void Body::addForce(Vec3 force, ForceMode mode) {
  if (!rigid_ || kinematic_) return;
  btVector3 f = toBt(force);
  switch (mode) {
    case ForceMode::Force:
      rigid_->applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      // Bullet divides force by mass, so multiplying first cancels it: 3 on a mass of 2 becomes 6,
      // and 6 / 2 = 3 again.
      rigid_->applyCentralForce(f * mass_);
      break;
    case ForceMode::Impulse:
      rigid_->applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      rigid_->applyCentralImpulse(f * mass_);
      break;
  }
  // Bullet does not simulate a sleeping body, so the push would have no effect without waking it.
  rigid_->activate(true);
}

void Body::addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  if (!rigid_ || kinematic_) return;
  // Bullet wants the lever arm from the centre of mass, in world axes, not the world point itself.
  btVector3 rel = toBt(worldPoint) - rigid_->getCenterOfMassPosition();
  btVector3 f = toBt(force);
  switch (mode) {
    case ForceMode::Force:
      rigid_->applyForce(f, rel);
      break;
    case ForceMode::Acceleration:
      rigid_->applyForce(f * mass_, rel);
      break;
    case ForceMode::Impulse:
      rigid_->applyImpulse(f, rel);
      break;
    case ForceMode::VelocityChange:
      rigid_->applyImpulse(f * mass_, rel);
      break;
  }
  rigid_->activate(true);
}

void Body::addTorque(Vec3 torque, ForceMode mode) {
  if (!rigid_ || kinematic_) return;
  btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force:
      rigid_->applyTorque(t);
      break;
    case ForceMode::Impulse:
      rigid_->applyTorqueImpulse(t);
      break;
    case ForceMode::Acceleration:
      // Resistance to turning is a tensor, so no single mass factor cancels it; the spin is
      // changed directly instead. The torque counts as radians here, unlike in setAngularVelocity.
      rigid_->setAngularVelocity(rigid_->getAngularVelocity() +
                                 t * rigid_->getAngularFactor() * Clock::kPhysicsStep);
      break;
    case ForceMode::VelocityChange:
      rigid_->setAngularVelocity(rigid_->getAngularVelocity() + t * rigid_->getAngularFactor());
      break;
  }
  rigid_->activate(true);
}

Vec3 Body::position() const {
  // Read from the transform, so a moveTo shows at once, before any physics step.
  return transform().position();
}
Quat Body::rotation() const {
  return transform().rotation();
}

void Body::moveTo(Vec3 position) {
  // The transform leads; the next physics step carries the body there.
  transform().setPosition(position);
  if (rigid_) rigid_->activate(true);
}

void Body::rotateTo(Quat rotation) {
  transform().setRotation(rotation);
  if (rigid_) rigid_->activate(true);
}

bool Body::isSleeping() const {
  return rigid_ && rigid_->getActivationState() == ISLAND_SLEEPING;
}

void Body::sleep() {
  if (!rigid_ || kinematic_) return;
  // Cleared first, so that the body does not resume its old motion when something wakes it.
  rigid_->setLinearVelocity(btVector3(0, 0, 0));
  rigid_->setAngularVelocity(btVector3(0, 0, 0));
  rigid_->setActivationState(ISLAND_SLEEPING);
}

void Body::wakeUp() {
  if (rigid_) rigid_->activate(true);
}

KOSTKA_REGISTER(Body) {
  t.property("mass", &Body::mass, &Body::setMass);
  t.property("drag", &Body::drag, &Body::setDrag);
  t.property("angularDrag", &Body::angularDrag, &Body::setAngularDrag);
  t.property("kinematic", &Body::isKinematic, &Body::setKinematic);
  t.property("useGravity", &Body::useGravity, &Body::setUseGravity);
  t.property("freezePosition", &Body::freezePosition, &Body::setFreezePosition);
  t.property("freezeRotation", &Body::freezeRotation, &Body::setFreezeRotation);
  // A velocity set while there is no rigid body lands in the start fields, and reads return it
  // from there.
  t.property("velocity", &Body::velocity, &Body::setVelocity);
  t.property("angularVelocity", &Body::angularVelocity, &Body::setAngularVelocity);
  t.method("wakeUp", &Body::wakeUp);
  t.method("sleep", &Body::sleep);
}

}  // namespace kostka
