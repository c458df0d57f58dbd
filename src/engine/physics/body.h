#pragma once
// A physics body: the object moves under forces, gravity and collisions, using the colliders
// on its object and its children (those without a body of their own) as one compound shape.
// A kinematic body is moved by its transform (or moveTo) and pushes dynamic bodies aside.
// Scene fields: "mass" (1), "drag" (0), "angularDrag" (0.05), "kinematic" (false),
// "useGravity" (true), "freezePosition" and "freezeRotation" (the frozen world axes as text,
// e.g. "xz"), "velocity" and "angularVelocity" (starting values; angular in degrees per second).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

class btRigidBody;
class btCompoundShape;

namespace kostka {

class Collider;
class PhysicsWorld;
struct BodyMotion;

enum class ForceMode {
  Force,           // newtons, applied over the next physics step
  Impulse,         // newton-seconds, changes the velocity at once
  Acceleration,    // like Force, whatever the mass
  VelocityChange,  // like Impulse, whatever the mass
};

// Frozen axes, in world space.
enum Constraints : int {
  FreezeNone = 0,
  FreezePositionX = 1 << 0,
  FreezePositionY = 1 << 1,
  FreezePositionZ = 1 << 2,
  FreezeRotationX = 1 << 3,
  FreezeRotationY = 1 << 4,
  FreezeRotationZ = 1 << 5,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};

class Body : public Component {
 public:
  Body();
  ~Body() override;

  float mass() const { return mass_; }
  void setMass(float mass);
  float drag() const { return drag_; }
  void setDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use);
  int constraints() const { return constraints_; }
  void setConstraints(int constraints);
  // The frozen axes as text ("xz"), for scene files.
  std::string freezePosition() const;
  void setFreezePosition(std::string axes);
  std::string freezeRotation() const;
  void setFreezeRotation(std::string axes);

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  // Degrees per second about each world axis.
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 degreesPerSecond);

  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

  Vec3 position() const;
  Quat rotation() const;
  // Moves the body: a kinematic body travels there over the next physics step (pushing what
  // is in the way); a dynamic one is placed there and keeps its velocity.
  void moveTo(Vec3 position);
  void rotateTo(Quat rotation);

  bool isSleeping() const;
  void sleep();
  void wakeUp();

  // The colliders that make up the body's shape, in the order they joined.
  const std::vector<Collider*>& colliders() const { return colliders_; }
  // The Bullet body underneath (nullptr while the body is not in the world), for the engine's
  // own parts; game code never needs it.
  btRigidBody* bulletBody() const { return rigid_.get(); }

  void activated() override;
  void deactivated() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;
  friend class WheeledVehicle;
  friend struct BodyMotion;

  float mass_ = 1, drag_ = 0, angularDrag_ = 0.05f;
  bool kinematic_ = false, useGravity_ = true;
  int constraints_ = 0;
  Vec3 startVelocity_, startAngularVelocity_;

  PhysicsWorld* physics_ = nullptr;
  std::unique_ptr<btCompoundShape> compound_;
  std::unique_ptr<BodyMotion> motion_;
  std::unique_ptr<btRigidBody> rigid_;
  std::vector<Collider*> colliders_;  // parallel to the compound's children
  uint64_t version_ = 0;              // transform version after the last write-back
  int slot_ = -1;
  // How far what the body's parts occupy may have moved since it joined, and its pose at the last
  // trigger pass (Collider::travelled_).
  double travelled_ = 0;
  Vec3 passOrigin_;
  Quat passRotation_;
  bool passSeen_ = false;

  // Puts mass, inertia, damping, frozen axes and gravity on the Bullet body.
  void apply();
};

}  // namespace kostka
