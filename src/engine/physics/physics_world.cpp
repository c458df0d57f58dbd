// The physics world: its Bullet world, the fixed step and installing it in a World.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/wheeled_vehicle.h"
#include "engine/world.h"

namespace kostka {

Transform& RayHit::transform() const {
  return object->transform();
}

// ---------------------------------------------------------------- the world

PhysicsWorld::PhysicsWorld(World& world)
    : world_(world),
      bt_(std::make_unique<PhysicsInternals>()),
      triggers_(std::make_unique<TriggerPairs>()) {
  bt_->world.afterCollisionDetection = [this] { findTriggerPairs(); };
  bt_->world.setGravity(toBt(gravity_));
  // Static colliders keep their bounds up to date themselves when they move.
  bt_->world.setForceUpdateAllAabbs(false);
  defaultLayers_ = LayerMask::defaultBits(world.resources());
}

PhysicsWorld::~PhysicsWorld() {
  // Normally every object has gone before the world's systems do; whatever is left lets go.
  for (WheeledVehicle* v : vehicles_) {
    v->release();
    v->physics_ = nullptr;
  }
  for (Collider* c : colliders_) {
    forgetMove(*c);
    c->moverSlot_ = -1;
    c->touches_.clear();
    if (c->sphereLeaf_)
      bt_->spheres.remove(c->sphereLeaf_);
    else if (c->object_)
      removeObject(*c->object_);
    c->sphereLeaf_ = nullptr;
    c->object_.reset();
    c->body_ = nullptr;
    c->child_ = -1;
    c->slot_ = -1;
    c->physics_ = nullptr;
  }
  for (Body* b : bodies_) {
    if (b->rigid_) bt_->world.removeRigidBody(b->rigid_.get());
    b->rigid_.reset();
    b->colliders_.clear();
    b->slot_ = -1;
    b->physics_ = nullptr;
  }
}

void PhysicsWorld::setGravity(Vec3 g) {
  gravity_ = g;
  bt_->world.setGravity(toBt(g));
  for (Body* b : bodies_) b->apply();
}

btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& w) {
  return w.bt_->world;
}

void PhysicsWorld::sceneLoaded() {
  defaultLayers_ = LayerMask::defaultBits(world_.resources());
  syncTransforms();
}

// ---------------------------------------------------------------- the step

void PhysicsWorld::physicsStep(float dt) {
  syncTransforms();
  if (ignoredDirty_) rebuildIgnored();
  for (WheeledVehicle* v : std::vector<WheeledVehicle*>(vehicles_)) v->beforeStep();
  stepping_ = true;
  bt_->world.stepSimulation(dt, 0, dt);
  stepping_ = false;
  for (Body* b : bodies_) writeBack(*b);
  for (WheeledVehicle* v : vehicles_) v->afterStep();
  collectPairs();
  deliver();
}

// ---------------------------------------------------------------- installing

PhysicsWorld* findPhysics(World& world) {
  return world.system<PhysicsWorld>();
}

PhysicsWorld& installPhysics(World& world) {
  if (PhysicsWorld* p = findPhysics(world)) return *p;
  return world.addSystem(std::make_unique<PhysicsWorld>(world));
}

PhysicsWorld& physics(World& world) {
  if (PhysicsWorld* p = findPhysics(world)) return *p;
  log::once(log::Level::Error, "no physics world: call installPhysics(world) at start-up");
  // An empty world, owned by the world that asked, answers every query with nothing.
  return world.standIn<PhysicsWorld>();
}

}  // namespace kostka
