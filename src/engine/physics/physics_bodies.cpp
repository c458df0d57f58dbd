// Bodies joining, leaving, switching between kinematic and dynamic, and their moves written
// back to their transforms; the vehicles stepped with them.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/wheeled_vehicle.h"

namespace kostka {

// ---------------------------------------------------------------- bodies

void PhysicsWorld::addBody(Body& b) {
  // A slot of 0 or more means the body has already joined, so a second call changes nothing.
  if (b.slot_ >= 0) return;
  b.compound_ = std::make_unique<btCompoundShape>(true, 0);
  b.motion_ = std::make_unique<BodyMotion>();
  b.motion_->pose = bodyPose(b);
  btRigidBody::btRigidBodyConstructionInfo info(b.kinematic_ ? 0 : b.mass_, b.motion_.get(),
                                                b.compound_.get(), btVector3(0, 0, 0));
  b.rigid_ = std::make_unique<btRigidBody>(info);
  b.rigid_->setUserPointer(&b);
  b.rigid_->setUserIndex(kBodyObject);
  b.rigid_->setSleepingThresholds(0.1f, 0.1f);
  if (b.kinematic_) {
    b.rigid_->setCollisionFlags(b.rigid_->getCollisionFlags() |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
    b.rigid_->setActivationState(DISABLE_DEACTIVATION);
  }
  b.slot_ = int(bodies_.size());
  bodies_.push_back(&b);
  // The count tells nearestBody whether the recorded body can be used directly; with two or more
  // on one object it walks the components instead.
  BodyObject& on = bodyObjects_[&b.gameObject()];
  on.body = &b;
  ++on.count;
  b.apply();
  int group = b.kinematic_ ? kKinematic : kDynamic;
  bt_->world.addRigidBody(b.rigid_.get(), group, maskOf(group));
  // Records the pose just used, so the next syncBody does not take it for a move made by the game.
  b.version_ = b.transform().version();
  if (!b.kinematic_) {
    // The factors scale each axis, so a start velocity along an axis whose factor is 0 is dropped.
    b.rigid_->setLinearVelocity(toBt(b.startVelocity_) * b.rigid_->getLinearFactor());
    b.rigid_->setAngularVelocity(toBt(b.startAngularVelocity_ * kDegToRad) *
                                 b.rigid_->getAngularFactor());
  }
  // Colliders already in the world below this body now move with it.
  for (Collider* c : b.gameObject().componentsInChildren<Collider>())
    if (c->physics_ == this && c->inWorld() && nearestBody(*c) == &b) placeCollider(*c);
  // Colliders may now belong to another Bullet object, and the ignored set is keyed by object
  // pointers, so it has to be built again.
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::removeBody(Body& b) {
  if (b.slot_ < 0) return;
  for (WheeledVehicle* v : vehicles_)
    if (v->body_ == &b) v->release();
  size_t slot = size_t(b.slot_);
  // The last body takes the freed place: removing slot 1 of 4 moves the body from slot 3 to slot
  // 1. When b is itself the last, these lines write to b, which is why its own slot is cleared
  // after them.
  bodies_[slot] = bodies_.back();
  bodies_[slot]->slot_ = int(slot);
  bodies_.pop_back();
  b.slot_ = -1;
  if (auto it = bodyObjects_.find(&b.gameObject()); it != bodyObjects_.end()) {
    if (--it->second.count == 0) {
      bodyObjects_.erase(it);
    } else if (it->second.count == 1) {
      // The entry may still name b, so the one body left is looked up again; b is passed over
      // because its slot is already -1.
      for (auto& comp : b.gameObject().components())
        if (auto* other = dynamic_cast<Body*>(comp.get()))
          if (other->slot_ >= 0 && other->physics_ == this) it->second.body = other;
    }
  }
  bool dying = b.gameObject().destroyed();
  // Collected before anything is moved, since removeCollider reorders colliders_ while it works.
  // Triggers that merely follow the body are included, as their body_ is set too.
  std::vector<Collider*> moving;
  for (Collider* c : colliders_)
    if (c->body_ == &b) moving.push_back(c);
  // The collider list changes order with each removal, so sorting by id gives an order that does
  // not depend on earlier ones.
  std::sort(moving.begin(), moving.end(), [](Collider* x, Collider* y) { return x->id_ < y->id_; });
  for (Collider* c : moving) {
    // Going with the body: leave at once. Staying: become static (or join a body above).
    if (dying)
      removeCollider(*c);
    else
      placeCollider(*c);
  }
  // Taken out only after its colliders have left, because detachChild still updates the body's
  // bounds in the world. The rigid body then goes before the motion state and compound it points
  // to.
  if (b.rigid_) bt_->world.removeRigidBody(b.rigid_.get());
  b.rigid_.reset();
  b.motion_.reset();
  b.compound_.reset();
  b.colliders_.clear();
  if (!ignored_.empty()) ignoredDirty_ = true;
}

// Takes the body out of the Bullet world and adds it again, because its collision group and mask
// are given when it joins. The body must have its rigid body already, and it restarts at its
// transform's pose with no velocity.
void PhysicsWorld::rebuildBody(Body& b) {
  ++shapeEpoch_;
  ++listEpoch_;
  btRigidBody& rb = *b.rigid_;
  bt_->world.removeRigidBody(&rb);
  int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  btTransform p = bodyPose(b);
  b.motion_->pose = p;
  rb.setWorldTransform(p);
  rb.setInterpolationWorldTransform(p);
  rb.setLinearVelocity(btVector3(0, 0, 0));
  rb.setAngularVelocity(btVector3(0, 0, 0));
  if (b.kinematic_) {
    rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    rb.setCollisionFlags(flags);
    // Forced, because the plain setter leaves a body in DISABLE_DEACTIVATION as it is, and a body
    // that was kinematic would then never sleep.
    rb.forceActivationState(ACTIVE_TAG);
  }
  b.version_ = b.transform().version();
  // Mass first: Bullet files a body without mass as static when it joins.
  b.apply();
  int group = b.kinematic_ ? kKinematic : kDynamic;
  bt_->world.addRigidBody(&rb, group, maskOf(group));
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::syncBody(Body& b) {
  Transform& t = b.transform();
  if (t.version() == b.version_) return;
  b.version_ = t.version();
  btTransform p = bodyPose(b);
  // For a kinematic body this is enough: Bullet reads its pose from the motion state when it
  // steps.
  b.motion_->pose = p;
  if (!b.kinematic_) {
    // Placed by the game: a jump, velocity kept.
    b.rigid_->setWorldTransform(p);
    b.rigid_->setInterpolationWorldTransform(p);
    // A sleeping body would otherwise stay where it was put, even in mid-air.
    b.rigid_->activate(true);
    bt_->world.updateSingleAabb(b.rigid_.get());
  }
}

void PhysicsWorld::writeBack(Body& b) {
  // Kinematic bodies are led by their transforms, and a sleeping body has not moved, so neither is
  // written.
  if (b.kinematic_ || !b.rigid_->isActive()) return;
  const btTransform& w = b.rigid_->getWorldTransform();
  b.transform().setPositionAndRotation(fromBt(w.getOrigin()), fromBt(w.getRotation()));
  // The write above changed the version; without this line syncBody would treat the simulation's
  // own result as a jump made by the game.
  b.version_ = b.transform().version();
}

void PhysicsWorld::addVehicle(WheeledVehicle& v) {
  if (std::find(vehicles_.begin(), vehicles_.end(), &v) == vehicles_.end()) vehicles_.push_back(&v);
}

void PhysicsWorld::removeVehicle(WheeledVehicle& v) {
  v.release();
  vehicles_.erase(std::remove(vehicles_.begin(), vehicles_.end(), &v), vehicles_.end());
}

}  // namespace kostka
