#pragma once
// What the physics world's sources share: its private records and the conversions between our
// colliders and bodies and Bullet's objects. Never included by game code.
#include <algorithm>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape_tests.h"

namespace kostka {

// Solid colliders count as touching within this distance.
constexpr float kContactDistance = 0.01f;

struct PhysicsWorld::Pair {
  Collider* a;  // the lower id
  Collider* b;
  bool trigger;
  Vec3 point;
  Vec3 normal;  // from b towards a
};

struct PhysicsWorld::Event {
  Ref<Collider> a, b;
  bool trigger;
  bool began;
  Vec3 point, normal;
};

// Scratch space of the trigger pass, kept from step to step.
struct PhysicsWorld::TriggerPairs {
  std::vector<Event> events;  // of the last step, in no order
  std::vector<const btBroadphaseProxy*> candidates;
  std::vector<const btCollisionObject*> spheres;
  std::vector<Collider::Touch> began, ended;
  std::vector<Collider::Near> oldNear;
};

inline Vec3 absVec(Vec3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// A trigger sphere's bounds, for its leaf in the tree of trigger spheres.
inline btDbvtVolume sphereVolume(const btCollisionObject& o) {
  btVector3 lo, hi;
  o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
  return btDbvtVolume::FromMM(lo, hi);
}

// Collects the collision objects of the trigger spheres' tree leaves a query meets.
struct SphereLeaves : btDbvt::ICollide {
  explicit SphereLeaves(std::vector<const btCollisionObject*>& out) : list(&out) {}
  std::vector<const btCollisionObject*>* list;
  void Process(const btDbvtNode* leaf) override {
    list->push_back(static_cast<const btCollisionObject*>(leaf->data));
  }
};

// How far from its pose's origin a shape reaches.
inline float reachOf(const btCollisionShape& s) {
  btVector3 lo, hi;
  s.getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 m = lo.absolute();
  m.setMax(hi.absolute());
  return float(m.length());
}

// A bound on how far any point within `reach` of a pose's origin moves from pose a to pose b
// (poses without scale): the origin's move and the chord of the turn between them.
inline float moveBound(const btTransform& a, const btTransform& b, float reach) {
  float d = float((b.getOrigin() - a.getOrigin()).length());
  if (reach > 0 && a.getBasis() != b.getBasis()) {
    btQuaternion turn = a.getRotation().inverse() * b.getRotation();
    btScalar halfSine = btVector3(turn.x(), turn.y(), turn.z()).length();
    d += float(2 * btMin(btScalar(1), halfSine) * 1.0001f) * reach + 1e-5f;
  }
  // Kept finite, so that sums of moves still compare.
  return d < 1e6f ? d : 1e6f;
}

// The most any point of a box (lo to hi, in the pose's own space) moves from pose a to pose b:
// the move is affine in the point, so its length is greatest at a corner.
inline float boxMoveBound(const btTransform& a, const btTransform& b, const btVector3& lo,
                          const btVector3& hi) {
  btScalar most = 0;
  for (int i = 0; i < 8; ++i) {
    btVector3 p(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    most = btMax(most, (b * p - a * p).length2());
  }
  float d = float(btSqrt(most)) * 1.0001f + 1e-5f;
  return d < 1e6f ? d : 1e6f;
}

inline btTransform colliderPose(const Collider& c) {
  Transform& t = c.transform();
  Vec3 p = t.transformPoint(c.center());
  return pose(p, t.rotation());
}

inline btTransform bodyPose(const Body& b) {
  return pose(b.transform().position(), b.transform().rotation());
}

inline bool sameTransform(const btTransform& a, const btTransform& b) {
  const float eps = 1e-5f;
  if ((a.getOrigin() - b.getOrigin()).length2() > eps * eps) return false;
  for (int r = 0; r < 3; ++r)
    if ((a.getBasis()[r] - b.getBasis()[r]).length2() > eps * eps) return false;
  return true;
}

// The collider of a Bullet object; for a body's compound, the child at `index`.
inline Collider* colliderAt(const btCollisionObject* o, int index) {
  if (Collider* c = colliderOfObject(o)) return c;
  if (Body* b = bodyOfObject(o)) {
    const auto& list = b->colliders();
    if (index >= 0 && index < int(list.size())) return list[size_t(index)];
    if (list.size() == 1) return list[0];
  }
  return nullptr;
}

// Ends the overlaps of a trigger that `drop` picks, quietly.
template <class Fn>
void PhysicsWorld::dropTouches(Collider& trigger, Fn drop) {
  auto& list = trigger.touches_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Collider::Touch& t) {
                              if (!drop(t)) return false;
                              trigger.pairs_--;
                              t.other->pairs_--;
                              return true;
                            }),
             list.end());
}

}  // namespace kostka
