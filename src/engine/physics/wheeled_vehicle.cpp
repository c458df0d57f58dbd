/*
 * Drives a Bullet raycast vehicle from three stored inputs. beforeStep builds the Bullet objects
 * in parts_ when a usable chassis body exists, drops them when it goes away or changes, and turns
 * the inputs into engine force, brake and steering. afterStep then copies suspension travel,
 * steering and spin to the wheel models, so the two belong on either side of a physics step. While
 * parts_ is null, speed() gives 0 and no wheel touches the ground.
 */
#include "engine/physics/wheeled_vehicle.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/body.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

namespace {

// The wheels' rays go through our own ray cast, which passes over the vehicle's own colliders
// and triggers.
struct WheelRays : btVehicleRaycaster {
  PhysicsWorld* physics;
  Body* self;
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override;
};

}  // namespace

// Lives on the heap because Bullet keeps the address of rays. Members are destroyed in reverse
// order, so vehicle goes before the rays it points to.
struct VehicleParts {
  btRaycastVehicle::btVehicleTuning tuning;
  WheelRays rays;
  std::unique_ptr<btRaycastVehicle> vehicle;
  btRigidBody* chassis = nullptr;
};

namespace {

void* WheelRays::castRay(const btVector3& from, const btVector3& to,
                         btVehicleRaycasterResult& result) {
  Vec3 a = fromBt(from), b = fromBt(to);
  float len = distance(a, b);
  // A ray of no length has no direction and would make the division by len below meaningless.
  if (len <= 0) return nullptr;
  auto hit = physics->rayCastExcluding(a, b - a, len, *self);
  if (!hit) return nullptr;
  result.m_hitPointInWorld = toBt(hit->point);
  result.m_hitNormalInWorld = toBt(hit->normal);
  // Bullet wants the hit as a fraction of the ray: a hit at 0.56 on a ray 0.7 long gives 0.8.
  result.m_distFraction = hit->distance / len;
  // Bullet's vehicle pushes against a rigid body; static ground is the fixed one.
  if (hit->body && hit->body->bulletBody()) return hit->body->bulletBody();
  return &btTypedConstraint::getFixedBody();
}

}  // namespace

// Constructor and destructor are defined here, where VehicleParts is complete, because the
// unique_ptr to it has to be able to delete it.
WheeledVehicle::WheeledVehicle() = default;
WheeledVehicle::~WheeledVehicle() {
  if (physics_) physics_->removeVehicle(*this);
}

void WheeledVehicle::activated() {
  physics_ = findPhysics(world());
  if (!physics_) {
    log::once(log::Level::Error,
              "vehicles need a physics world: call installPhysics(world) at start-up");
    return;
  }
  physics_->addVehicle(*this);
}

void WheeledVehicle::deactivated() {
  // physics_ stays set, so the destructor calls removeVehicle again after this.
  if (physics_) physics_->removeVehicle(*this);
}

void WheeledVehicle::setInputs(float forward, float backward, float steer) {
  forwardInput = forward;
  backwardInput = backward;
  steerInput = steer;
}

void WheeledVehicle::release() {
  // The world holds a plain pointer to the vehicle as an action, so it must be taken out before
  // parts_ is destroyed.
  if (parts_ && parts_->vehicle && physics_)
    bulletWorld(*physics_).removeAction(parts_->vehicle.get());
  parts_.reset();
  body_ = nullptr;
}

void WheeledVehicle::beforeStep() {
  Body* body = gameObject().component<Body>();
  // A kinematic body is not moved by forces, so it cannot serve as a chassis. Only a missing Body
  // is reported; the other cases just drop the vehicle, and a later step can build it again.
  if (!body || !body->bulletBody() || body->isKinematic()) {
    if (!body && !warned_) {
      warned_ = true;
      log::error("WheeledVehicle on '{}': needs a Body on the same object",
                 objectPath(gameObject()));
    }
    if (parts_) release();
    return;
  }
  // The Bullet vehicle is tied to one rigid body. If the Body now has another one, the old vehicle
  // is dropped and the block below builds a new one in the same step.
  if (parts_ && parts_->chassis != body->bulletBody()) release();
  if (!parts_) {
    // The negated test also rejects a NaN radius. The radius must be positive because the torques
    // below are divided by it.
    if (!(wheelRadius > 0) || wheelPositions.empty()) {
      if (!warned_) {
        warned_ = true;
        log::error("WheeledVehicle on '{}': needs wheel positions and a positive wheel radius",
                   objectPath(gameObject()));
      }
      return;
    }
    body_ = body;
    parts_ = std::make_unique<VehicleParts>();
    parts_->chassis = body->bulletBody();
    parts_->rays.physics = physics_;
    parts_->rays.self = body;
    // Suspension, friction and wheel layout are read only while building, so changing those fields
    // later has no effect on a vehicle that already exists. Torques, steering angle and
    // drivenWheels are read again on each step.
    auto& tu = parts_->tuning;
    tu.m_suspensionStiffness = suspensionStiffness;
    tu.m_suspensionDamping = suspensionDamping;
    tu.m_suspensionCompression = suspensionCompression;
    tu.m_frictionSlip = frictionSlip;
    parts_->vehicle = std::make_unique<btRaycastVehicle>(tu, parts_->chassis, &parts_->rays);
    // Axis indices for right, up and forward: x, y and z. The default choice of steered wheels by
    // positive z relies on the same forward axis.
    parts_->vehicle->setCoordinateSystem(0, 1, 2);
    // Setting engine force does not wake a sleeping body, so a parked chassis that fell asleep
    // would ignore the throttle.
    parts_->chassis->setActivationState(DISABLE_DEACTIVATION);
    for (size_t i = 0; i < wheelPositions.size(); ++i) {
      // Wheel centres at rest: the suspension hangs from above them.
      Vec3 p = wheelPositions[i] + Vec3{0, suspensionRestLength, 0};
      bool steered = steeredWheels.empty()
                         ? wheelPositions[i].z > 0
                         : std::count(steeredWheels.begin(), steeredWheels.end(), int(i)) > 0;
      // With the defaults, wheel 0 at (-0.8, 0, 1.3) is mounted at y 0.3 and hangs down by the
      // rest length 0.3, which puts its centre back at y 0. The steered flag is kept by Bullet as
      // m_bIsFrontWheel, which the steering loop reads.
      btWheelInfo& w = parts_->vehicle->addWheel(toBt(p), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                 suspensionRestLength, wheelRadius, tu, steered);
      w.m_suspensionStiffness = suspensionStiffness;
      w.m_wheelsDampingRelaxation = suspensionDamping;
      w.m_wheelsDampingCompression = suspensionCompression;
      w.m_frictionSlip = frictionSlip;
      // Bullet's tuning struct has no roll influence, so it has to be set on the wheel itself.
      w.m_rollInfluence = rollInfluence;
    }
    bulletWorld(*physics_).addAction(parts_->vehicle.get());
    // Remembers the pose of each model as the base for afterStep. Empty references get a
    // placeholder, so that the indices keep matching the wheels.
    modelRest_.clear();
    modelRot_.clear();
    for (auto& m : wheelModels) {
      modelRest_.push_back(m ? m->transform().localPosition() : Vec3{});
      modelRot_.push_back(m ? m->transform().localRotation() : Quat{});
    }
  }
  btRaycastVehicle& v = *parts_->vehicle;
  // Pressing both pedals fully gives 1 - 1 = 0, which counts as coasting.
  float throttle = clamp(forwardInput, 0, 1) - clamp(backwardInput, 0, 1);
  float speedNow = speed();
  // Pressing against the way the vehicle rolls brakes first.
  bool braking = throttle * speedNow < 0 && std::fabs(speedNow) > 0.5f;
  // Torque divided by radius gives force: full throttle with the defaults is 600 / 0.4 = 1500, and
  // each driven wheel gets all of it, not a share.
  float force = braking ? 0.0f : throttle * maxMotorTorque / wheelRadius;
  // Full back input at speed 10 brakes with 300 / 0.4 = 750 and no engine force; once the speed is
  // down to 0.5 the engine takes over in reverse. With no throttle, a twentieth of the brake,
  // 37.5, slows the vehicle.
  float brake = braking ? brakeTorque / wheelRadius
                        : (throttle == 0 ? 0.05f * brakeTorque / wheelRadius : 0.0f);
  float steer = clamp(steerInput, -1, 1) * maxSteerAngle * kDegToRad;
  for (int i = 0; i < v.getNumWheels(); ++i) {
    bool driven =
        drivenWheels.empty() || std::count(drivenWheels.begin(), drivenWheels.end(), i) > 0;
    v.applyEngineForce(driven ? force : 0.0f, i);
    v.setBrake(brake, i);
    v.setSteeringValue(v.getWheelInfo(i).m_bIsFrontWheel ? steer : 0.0f, i);
  }
}

void WheeledVehicle::afterStep() {
  if (!parts_) return;
  btRaycastVehicle& v = *parts_->vehicle;
  // wheelModels may be shorter than the wheel list, or may have grown since the vehicle was built;
  // models without a remembered pose are skipped.
  for (int i = 0; i < v.getNumWheels() && i < int(wheelModels.size()); ++i) {
    GameObject* m = wheelModels[size_t(i)].get();
    if (!m || i >= int(modelRest_.size())) continue;
    const btWheelInfo& w = v.getWheelInfo(i);
    // Positive when the spring is longer than at rest. A spring pressed to 0.2 with rest length
    // 0.3 gives -0.1, so the model moves up by 0.1.
    float drop = float(w.m_raycastInfo.m_suspensionLength) - suspensionRestLength;
    // The right-hand factor applies first: the wheel spins about its axle, then the spinning wheel
    // is steered about the up axis.
    Quat turn = Quat::angleAxis(float(w.m_steering) * kRadToDeg, Vec3::up()) *
                Quat::angleAxis(float(-w.m_rotation) * kRadToDeg, Vec3::right());
    Vec3 local = modelRest_[size_t(i)] - Vec3{0, drop, 0};
    if (m->transform().parent() == &transform()) {
      m->transform().setLocalPosition(local);
      m->transform().setLocalRotation(turn * modelRot_[size_t(i)]);
    } else {
      // A model that is not a direct child gets a world pose, made by taking the same local pose
      // through the vehicle's transform.
      m->transform().setPositionAndRotation(transform().transformPoint(local),
                                            transform().rotation() * turn * modelRot_[size_t(i)]);
    }
  }
}

float WheeledVehicle::speed() const {
  if (!parts_) return 0;
  // From km/h to units per second: 36 becomes 10.
  return float(parts_->vehicle->getCurrentSpeedKmHour()) / 3.6f;
}

bool WheeledVehicle::wheelTouchesGround(int wheel) const {
  if (!parts_ || wheel < 0 || wheel >= parts_->vehicle->getNumWheels()) return false;
  return parts_->vehicle->getWheelInfo(wheel).m_raycastInfo.m_isInContact;
}

int WheeledVehicle::wheelCount() const {
  // Counts the configured positions, so it is right even before the Bullet vehicle is built.
  return int(wheelPositions.size());
}

KOSTKA_REGISTER(WheeledVehicle) {
  t.field("wheelPositions", &WheeledVehicle::wheelPositions);
  t.field("wheelRadius", &WheeledVehicle::wheelRadius);
  t.field("suspensionRestLength", &WheeledVehicle::suspensionRestLength);
  t.field("suspensionStiffness", &WheeledVehicle::suspensionStiffness);
  t.field("suspensionDamping", &WheeledVehicle::suspensionDamping);
  t.field("suspensionCompression", &WheeledVehicle::suspensionCompression);
  t.field("frictionSlip", &WheeledVehicle::frictionSlip);
  t.field("rollInfluence", &WheeledVehicle::rollInfluence);
  t.field("maxMotorTorque", &WheeledVehicle::maxMotorTorque);
  t.field("maxSteerAngle", &WheeledVehicle::maxSteerAngle);
  t.field("brakeTorque", &WheeledVehicle::brakeTorque);
  t.field("steeredWheels", &WheeledVehicle::steeredWheels);
  t.field("drivenWheels", &WheeledVehicle::drivenWheels);
  t.field("wheelModels", &WheeledVehicle::wheelModels);
  t.field("forwardInput", &WheeledVehicle::forwardInput);
  t.field("backwardInput", &WheeledVehicle::backwardInput);
  t.field("steerInput", &WheeledVehicle::steerInput);
  // The single-input setters store values as given; the clamping happens in beforeStep.
  t.method("setForwardInput", &WheeledVehicle::setForwardInput);
  t.method("setBackwardInput", &WheeledVehicle::setBackwardInput);
  t.method("setSteerInput", &WheeledVehicle::setSteerInput);
}

}  // namespace kostka
