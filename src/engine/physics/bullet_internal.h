#pragma once
// Bullet types and conversions shared by the physics sources; never included by game code.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/physics/collider.h"

namespace kostka {

class PhysicsWorld;
// The Bullet world underneath a physics world, for the physics sources and benchmarks.
btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& w);

// A capsule along an axis (0 x, 1 y, 2 z), height end to end, at a world scale; nullptr when
// it has no volume.
std::unique_ptr<btCollisionShape> makeCapsuleShape(int axis, float radius, float height, Vec3 scale,
                                                   ColliderShape& info);

class Body;
class Collider;

inline btVector3 toBt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline btQuaternion toBt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Vec3 fromBt(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}
inline Quat fromBt(const btQuaternion& q) {
  return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
inline btTransform pose(Vec3 p, Quat q) {
  return btTransform(toBt(q), toBt(p));
}

// Collision groups: who meets whom in the broadphase.
enum Group : int {
  kStaticSolid = 1 << 6,
  kStaticTrigger = 1 << 7,
  kDynamic = 1 << 8,
  kKinematic = 1 << 9,  // kinematic bodies and character capsules
  kMovingTrigger = 1 << 10,
};
inline int maskOf(int group) {
  switch (group) {
    case kStaticSolid:
      return kDynamic | kMovingTrigger;
    case kStaticTrigger:
      return kDynamic | kKinematic | kMovingTrigger;
    case kDynamic:
      return kStaticSolid | kStaticTrigger | kDynamic | kKinematic | kMovingTrigger;
    case kKinematic:
      return kStaticTrigger | kDynamic | kMovingTrigger;
    case kMovingTrigger:
      return kStaticSolid | kStaticTrigger | kDynamic | kKinematic | kMovingTrigger;
  }
  return 0;
}
constexpr int kSolidGroups = kStaticSolid | kDynamic | kKinematic;
constexpr int kTriggerGroups = kStaticTrigger | kMovingTrigger;

// What a collision object's user pointer holds.
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2, kQueryObject = 3 };

inline Collider* colliderOfObject(const btCollisionObject* o) {
  return o->getUserIndex() == kColliderObject ? static_cast<Collider*>(o->getUserPointer())
                                              : nullptr;
}
inline Body* bodyOfObject(const btCollisionObject* o) {
  return o->getUserIndex() == kBodyObject ? static_cast<Body*>(o->getUserPointer()) : nullptr;
}

// The dispatcher that leaves out pairs the game asked to ignore.
class Dispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    if (ignored.empty()) return true;
    return !ignored.count(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
  }
  std::set<std::pair<const btCollisionObject*, const btCollisionObject*>> ignored;
};

// A body's motion state: the pose a kinematic body is to reach in the next step.
struct BodyMotion : btMotionState {
  btTransform pose = btTransform::getIdentity();
  void getWorldTransform(btTransform& out) const override { out = pose; }
  void setWorldTransform(const btTransform& in) override { pose = in; }
};

// Trigger spheres (an enemy's, that notices the player, overlaps every enemy near it) stay out
// of Bullet's broadphase, where each of their many pairs would be tracked and get a contact
// manifold. They sit in a tree of their own (PhysicsInternals::spheres, leaves holding their
// collision objects), and the physics world tests them itself right after Bullet's collision
// detection (PhysicsWorld::findTriggerPairs). Other triggers pair in Bullet as before.
// How far a trigger sphere's leaf reaches past the sphere, so that a walking sphere moves its
// leaf only now and then.
constexpr float kSphereLeafMargin = 0.5f;

// Static proxies pair only with moving ones (maskOf), so a new one is tested against the few
// moving proxies instead of walking both trees past every static neighbour: a saved world of
// thousands of blocks loads without a tree query per block.
//
// Such a static proxy also waits outside the trees until something looks at them (a query, a
// step, a move or removal of any proxy): the ones that came meanwhile then join the fixed set
// at once, built top down with everything already there when they are many. A saved world's
// blocks, made one after the other, cost neither an insert each nor the later move of each from
// the dynamic set to the fixed one that Bullet makes for proxies that stay put.
class Broadphase : public btDbvtBroadphase {
 public:
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int group, int mask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void resetPool(btDispatcher* dispatcher) override;
  // Puts the waiting static proxies into the fixed set; whoever walks the trees itself calls it
  // first.
  void settle();
  size_t waiting() const { return waiting_.size(); }

 private:
  // Leaves inserted one by one in the order of a built world (row after row) make a deep, lopsided
  // tree, and each insert walks its depth. Rebuilt top down each time it has doubled, it stays
  // shallow for the cost of a few rebuilds; the leaves (and so the proxies) stay as they are.
  void rebalanceWhenGrown();
  static constexpr int kTopDownOnly = 2;  // no bottom-up pass for small groups: that is quadratic
  int balancedLeaves_ = 0;
  std::vector<btDbvtProxy*> moving_;   // in the order they came
  std::vector<btDbvtProxy*> waiting_;  // static proxies not yet in a tree
  size_t builtLeaves_ = 0;             // the fixed set's leaves when it was last built
};

// The dynamics world, calling back when the step's collision detection is done: every object
// stands where the step found it, bounds are up to date.
struct DynamicsWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  std::function<void()> afterCollisionDetection;
  void performDiscreteCollisionDetection() override {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    if (afterCollisionDetection) afterCollisionDetection();
  }
};

struct PhysicsInternals {
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config};
  Broadphase broadphase;
  btDbvt spheres;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

}  // namespace kostka
