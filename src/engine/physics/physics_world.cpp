#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/body.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/character_capsule.h"
#include "engine/physics/collider.h"
#include "engine/physics/wheeled_vehicle.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

// Solid colliders count as touching within this distance; triggers need a real overlap.
constexpr float kContactDistance = 0.01f;
constexpr float kTriggerDistance = 0.0f;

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
  std::vector<Collider::Touch> now;
};

namespace {

Vec3 absVec(Vec3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

btTransform colliderPose(const Collider& c) {
  Transform& t = c.transform();
  Vec3 p = t.transformPoint(c.center());
  return pose(p, t.rotation());
}

btTransform bodyPose(const Body& b) {
  return pose(b.transform().position(), b.transform().rotation());
}

bool sameTransform(const btTransform& a, const btTransform& b) {
  const float eps = 1e-5f;
  if ((a.getOrigin() - b.getOrigin()).length2() > eps * eps) return false;
  for (int r = 0; r < 3; ++r)
    if ((a.getBasis()[r] - b.getBasis()[r]).length2() > eps * eps) return false;
  return true;
}

// Ray against an axis-aligned box given as min and max; enters at tEnter (clamped to 0).
bool slab(const btVector3& mn, const btVector3& mx, const btVector3& o, const btVector3& inv,
          float limit, float& tEnter) {
  float tx1 = (mn.x() - o.x()) * inv.x(), tx2 = (mx.x() - o.x()) * inv.x();
  float tmin = std::min(tx1, tx2), tmax = std::max(tx1, tx2);
  float ty1 = (mn.y() - o.y()) * inv.y(), ty2 = (mx.y() - o.y()) * inv.y();
  tmin = std::max(tmin, std::min(ty1, ty2));
  tmax = std::min(tmax, std::max(ty1, ty2));
  float tz1 = (mn.z() - o.z()) * inv.z(), tz2 = (mx.z() - o.z()) * inv.z();
  tmin = std::max(tmin, std::min(tz1, tz2));
  tmax = std::min(tmax, std::max(tz1, tz2));
  tmin = std::max(tmin, 0.0f);
  tmax = std::min(tmax, limit);
  tEnter = tmin;
  return tmin <= tmax;
}

bool rayBox(const btTransform& pose, Vec3 half, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  const btMatrix3x3& r = pose.getBasis();
  btVector3 lo = (toBt(o) - pose.getOrigin()) * r;  // into the box's own axes
  btVector3 ld = toBt(d) * r;
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    float oi = float(lo[i]), di = float(ld[i]), h = half[i];
    if (std::fabs(di) < 1e-12f) {
      if (oi < -h || oi > h) return false;
      continue;
    }
    float t1 = (-h - oi) / di, t2 = (h - oi) / di;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
      sign = di > 0 ? -1.0f : 1.0f;
    }
    tFar = std::min(tFar, t2);
  }
  // A ray from inside the box does not hit it.
  if (axis < 0 || tNear > tFar || tNear < 0 || tNear > limit) return false;
  t = tNear;
  n = fromBt(r.getColumn(axis)) * sign;
  return true;
}

bool raySphere(Vec3 c, float radius, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  Vec3 oc = o - c;
  float cc = dot(oc, oc) - radius * radius;
  if (cc <= 0) return false;
  float b = dot(oc, d);
  float disc = b * b - cc;
  if (disc < 0) return false;
  float tt = -b - std::sqrt(disc);
  if (tt < 0 || tt > limit) return false;
  t = tt;
  n = (o + d * tt - c) / radius;
  return true;
}

bool rayCapsule(Vec3 a, Vec3 b, float radius, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  Vec3 ba = b - a;
  float baba = dot(ba, ba);
  // Inside: no hit.
  {
    float s = baba > 0 ? clamp01(dot(o - a, ba) / baba) : 0;
    if ((o - (a + ba * s)).sqrMagnitude() <= radius * radius) return false;
  }
  float best = std::numeric_limits<float>::infinity();
  Vec3 bestN;
  Vec3 oa = o - a;
  float bard = dot(ba, d), baoa = dot(ba, oa), rdoa = dot(d, oa), oaoa = dot(oa, oa);
  float qa = baba - bard * bard;
  if (qa > 1e-9f && baba > 0) {
    float qb = baba * rdoa - baoa * bard;
    float qc = baba * oaoa - baoa * baoa - radius * radius * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0) {
      float tt = (-qb - std::sqrt(h)) / qa;
      float y = baoa + tt * bard;
      if (tt >= 0 && y > 0 && y < baba) {
        best = tt;
        Vec3 p = o + d * tt;
        Vec3 q = a + ba * (y / baba);
        bestN = (p - q) / radius;
      }
    }
  }
  float ts;
  Vec3 ns;
  if (raySphere(a, radius, o, d, limit, ts, ns) && ts < best) best = ts, bestN = ns;
  if (raySphere(b, radius, o, d, limit, ts, ns) && ts < best) best = ts, bestN = ns;
  if (!(best <= limit)) return false;
  t = best;
  n = bestN;
  return true;
}

// Any other shape: Bullet's own ray test over the part of the ray inside the shape's bounds.
bool rayBullet(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& pose,
               Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  btVector3 lo, hi;
  shape->getAabb(pose, lo, hi);
  btVector3 inv(d.x == 0 ? 1e30f : 1 / d.x, d.y == 0 ? 1e30f : 1 / d.y, d.z == 0 ? 1e30f : 1 / d.z);
  float enter;
  if (!slab(lo - btVector3(0.01f, 0.01f, 0.01f), hi + btVector3(0.01f, 0.01f, 0.01f), toBt(o), inv,
            limit, enter))
    return false;
  float exit = enter;
  for (int i = 0; i < 3; ++i) {
    float di = d[i];
    if (di == 0) continue;
    float t1 = (float(lo[i]) - 0.01f - o[i]) / di, t2 = (float(hi[i]) + 0.01f - o[i]) / di;
    exit = std::max(exit, std::max(t1, t2));
  }
  float t0 = std::max(0.0f, enter - 0.01f);
  float t1 = std::min(limit, exit + 0.01f);
  // Bounded: the smallest exit over the axes is the real one, the largest is safe.
  if (!(t1 > t0)) return false;
  btVector3 from = toBt(o + d * t0), to = toBt(o + d * t1);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(obj), shape, pose, cb);
  if (!cb.hasHit()) return false;
  t = t0 + float(cb.m_closestHitFraction) * (t1 - t0);
  n = fromBt(cb.m_hitNormalWorld).normalized();
  if (dot(n, d) > 0) n = -n;
  return t <= limit;
}

bool rayShape(const ColliderShape& info, const btCollisionObject* obj,
              const btCollisionShape* shape, const btTransform& pose, Vec3 o, Vec3 d, float limit,
              float& t, Vec3& n) {
  switch (info.kind) {
    case ColliderShape::Box:
      return rayBox(pose, info.half, o, d, limit, t, n);
    case ColliderShape::Sphere:
      return raySphere(fromBt(pose.getOrigin()), info.radius, o, d, limit, t, n);
    case ColliderShape::Capsule: {
      Vec3 axis = fromBt(pose.getBasis().getColumn(info.axis)) * info.halfLength;
      Vec3 p = fromBt(pose.getOrigin());
      return rayCapsule(p - axis, p + axis, info.radius, o, d, limit, t, n);
    }
    default:
      return rayBullet(obj, shape, pose, o, d, limit, t, n);
  }
}

Collider* colliderAt(const btCollisionObject* o, int index) {
  if (Collider* c = colliderOfObject(o)) return c;
  if (Body* b = bodyOfObject(o)) {
    const auto& list = b->colliders();
    if (index >= 0 && index < int(list.size())) return list[size_t(index)];
    if (list.size() == 1) return list[0];
  }
  return nullptr;
}

}  // namespace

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
    c->touches_.clear();
    if (c->object_) bt_->world.removeCollisionObject(c->object_.get());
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

// ---------------------------------------------------------------- colliders

void PhysicsWorld::addCollider(Collider& c) {
  if (c.inWorld()) return;
  if (c.id_ == 0) c.id_ = nextColliderId_++;
  c.slot_ = int(colliders_.size());
  colliders_.push_back(&c);
  placeCollider(c);
}

void PhysicsWorld::removeCollider(Collider& c, bool keepPairs) {
  if (!c.inWorld()) return;
  unplace(c);
  c.shape_.reset();
  if (!keepPairs) forgetPairs(c);
  size_t slot = size_t(c.slot_);
  colliders_[slot] = colliders_.back();
  colliders_[slot]->slot_ = int(slot);
  colliders_.pop_back();
  c.slot_ = -1;
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::unplace(Collider& c) {
  if (c.body_ && c.child_ >= 0) detachChild(c);
  if (c.object_) {
    bt_->world.removeCollisionObject(c.object_.get());
    c.object_.reset();
  }
  c.body_ = nullptr;
}

void PhysicsWorld::placeCollider(Collider& c) {
  unplace(c);
  c.shape_.reset();
  c.scale_ = absVec(c.transform().lossyScale());
  c.version_ = c.transform().version();
  c.shape_ = c.makeShape(c.scale_, c.info_);
  if (!c.shape_) return;
  Body* b = c.capsule_ ? nullptr : nearestBody(c);
  if (b && !c.trigger_) {
    if (c.staticOnly() && !b->isKinematic()) {
      if (!c.warned_) {
        c.warned_ = true;
        log::error("{} on '{}': a mesh collider cannot move with a dynamic body; left out",
                   c.typeName(), objectPath(c.gameObject()));
      }
      c.shape_.reset();
      return;
    }
    attachChild(c, *b);
  } else {
    c.body_ = b;
    makeOwnObject(c);
  }
  if (!ignored_.empty()) ignoredDirty_ = true;
}

Body* PhysicsWorld::nearestBody(Collider& c) const {
  for (Transform* t = &c.transform(); t; t = t->parent())
    for (auto& comp : t->gameObject().components())
      if (auto* b = dynamic_cast<Body*>(comp.get()))
        if (b->slot_ >= 0 && b->physics_ == this) return b;
  return nullptr;
}

void PhysicsWorld::attachChild(Collider& c, Body& b) {
  btTransform rel = bodyPose(b).inverse() * colliderPose(c);
  b.compound_->addChildShape(rel, c.shape_.get());
  c.body_ = &b;
  c.child_ = int(b.colliders_.size());
  b.colliders_.push_back(&c);
  b.apply();
  bt_->world.updateSingleAabb(b.rigid_.get());
}

void PhysicsWorld::detachChild(Collider& c) {
  Body& b = *c.body_;
  int i = c.child_;
  // Bullet moves the last child into the freed place; the list follows.
  b.compound_->removeChildShapeByIndex(i);
  Collider* last = b.colliders_.back();
  b.colliders_[size_t(i)] = last;
  last->child_ = i;
  b.colliders_.pop_back();
  c.child_ = -1;
  c.body_ = nullptr;
  b.apply();
  if (b.rigid_) bt_->world.updateSingleAabb(b.rigid_.get());
}

int PhysicsWorld::groupOf(const Collider& c) const {
  if (c.capsule_) return kKinematic;
  if (c.trigger_) return c.body_ ? kMovingTrigger : kStaticTrigger;
  if (c.body_ && c.child_ >= 0) return c.body_->isKinematic() ? kKinematic : kDynamic;
  return kStaticSolid;
}

const btCollisionObject* PhysicsWorld::objectOf(const Collider& c) const {
  if (c.body_ && c.child_ >= 0) return c.body_->rigid_.get();
  return c.object_.get();
}

void PhysicsWorld::makeOwnObject(Collider& c) {
  auto o = std::make_unique<btCollisionObject>();
  o->setCollisionShape(c.shape_.get());
  btTransform p = colliderPose(c);
  if (c.capsule_) p.setRotation(btQuaternion::getIdentity());
  o->setWorldTransform(p);
  o->setUserPointer(&c);
  o->setUserIndex(kColliderObject);
  int group = groupOf(c);
  bool isStatic = group == kStaticSolid || group == kStaticTrigger;
  int flags =
      isStatic ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
  if (c.trigger_ && !c.capsule_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o->setCollisionFlags(flags);
  o->setActivationState(isStatic ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
  bool sphere = c.trigger_ && !c.capsule_ && c.shape_->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  bt_->world.addCollisionObject(o.get(), sphere ? group | kTriggerSphere : group, maskOf(group));
  c.object_ = std::move(o);
}

void PhysicsWorld::syncCollider(Collider& c) {
  Transform& t = c.transform();
  if (t.version() == c.version_) return;
  c.version_ = t.version();
  Vec3 s = absVec(t.lossyScale());
  Body* want = c.capsule_ ? nullptr : nearestBody(c);
  bool attached = c.body_ && c.child_ >= 0;
  bool shouldAttach = want && !c.trigger_;
  if (!(s == c.scale_) || !c.shape_ || want != c.body_ || attached != shouldAttach) {
    placeCollider(c);
    return;
  }
  if (attached) {
    btTransform rel = bodyPose(*c.body_).inverse() * colliderPose(c);
    if (!sameTransform(rel, c.body_->compound_->getChildTransform(c.child_))) {
      c.body_->compound_->updateChildTransform(c.child_, rel, true);
      bt_->world.updateSingleAabb(c.body_->rigid_.get());
    }
    return;
  }
  if (c.object_) {
    btTransform p = colliderPose(c);
    if (c.capsule_) p.setRotation(btQuaternion::getIdentity());
    c.object_->setWorldTransform(p);
    bt_->world.updateSingleAabb(c.object_.get());
  }
}

void PhysicsWorld::syncTransforms() {
  for (Body* b : bodies_) syncBody(*b);
  for (size_t i = 0; i < colliders_.size(); ++i) syncCollider(*colliders_[i]);
}

// ---------------------------------------------------------------- bodies

void PhysicsWorld::addBody(Body& b) {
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
  b.apply();
  int group = b.kinematic_ ? kKinematic : kDynamic;
  bt_->world.addRigidBody(b.rigid_.get(), group, maskOf(group));
  b.version_ = b.transform().version();
  if (!b.kinematic_) {
    b.rigid_->setLinearVelocity(toBt(b.startVelocity_) * b.rigid_->getLinearFactor());
    b.rigid_->setAngularVelocity(toBt(b.startAngularVelocity_ * kDegToRad) *
                                 b.rigid_->getAngularFactor());
  }
  // Colliders already in the world below this body now move with it.
  for (Collider* c : b.gameObject().componentsInChildren<Collider>())
    if (c->physics_ == this && c->inWorld() && nearestBody(*c) == &b) placeCollider(*c);
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::removeBody(Body& b) {
  if (b.slot_ < 0) return;
  for (WheeledVehicle* v : vehicles_)
    if (v->body_ == &b) v->release();
  size_t slot = size_t(b.slot_);
  bodies_[slot] = bodies_.back();
  bodies_[slot]->slot_ = int(slot);
  bodies_.pop_back();
  b.slot_ = -1;
  bool dying = b.gameObject().destroyed();
  std::vector<Collider*> moving;
  for (Collider* c : colliders_)
    if (c->body_ == &b) moving.push_back(c);
  std::sort(moving.begin(), moving.end(), [](Collider* x, Collider* y) { return x->id_ < y->id_; });
  for (Collider* c : moving) {
    // Going with the body: leave at once. Staying: become static (or join a body above).
    if (dying)
      removeCollider(*c);
    else
      placeCollider(*c);
  }
  if (b.rigid_) bt_->world.removeRigidBody(b.rigid_.get());
  b.rigid_.reset();
  b.motion_.reset();
  b.compound_.reset();
  b.colliders_.clear();
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::rebuildBody(Body& b) {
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
  b.motion_->pose = p;
  if (!b.kinematic_) {
    // Placed by the game: a jump, velocity kept.
    b.rigid_->setWorldTransform(p);
    b.rigid_->setInterpolationWorldTransform(p);
    b.rigid_->activate(true);
    bt_->world.updateSingleAabb(b.rigid_.get());
  }
}

void PhysicsWorld::writeBack(Body& b) {
  if (b.kinematic_ || !b.rigid_->isActive()) return;
  const btTransform& w = b.rigid_->getWorldTransform();
  b.transform().setPositionAndRotation(fromBt(w.getOrigin()), fromBt(w.getRotation()));
  b.version_ = b.transform().version();
}

void PhysicsWorld::addVehicle(WheeledVehicle& v) {
  if (std::find(vehicles_.begin(), vehicles_.end(), &v) == vehicles_.end()) vehicles_.push_back(&v);
}

void PhysicsWorld::removeVehicle(WheeledVehicle& v) {
  v.release();
  vehicles_.erase(std::remove(vehicles_.begin(), vehicles_.end(), &v), vehicles_.end());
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

void PhysicsWorld::collectPairs() {
  std::vector<Pair> now;
  int n = bt_->dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = bt_->dispatcher.getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const btManifoldPoint* hit = nullptr;
    Collider* c0 = nullptr;
    Collider* c1 = nullptr;
    for (int j = 0; j < np && !hit; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      c0 = colliderAt(o0, p.m_index0);
      c1 = colliderAt(o1, p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool trigger = (c0->trigger_ && !c0->capsule_) || (c1->trigger_ && !c1->capsule_);
      if (p.getDistance() <= (trigger ? kTriggerDistance : kContactDistance)) hit = &p;
    }
    if (!hit) continue;
    bool swap = c0->id_ > c1->id_;
    Pair pr;
    pr.a = swap ? c1 : c0;
    pr.b = swap ? c0 : c1;
    pr.trigger = (c0->trigger_ && !c0->capsule_) || (c1->trigger_ && !c1->capsule_);
    pr.point = (fromBt(hit->getPositionWorldOnA()) + fromBt(hit->getPositionWorldOnB())) * 0.5f;
    Vec3 onB = fromBt(hit->m_normalWorldOnB);  // from body 1 towards body 0
    pr.normal = swap ? -onB : onB;
    now.push_back(pr);
  }
  auto less = [](const Pair& x, const Pair& y) {
    return x.a->id_ != y.a->id_ ? x.a->id_ < y.a->id_ : x.b->id_ < y.b->id_;
  };
  std::sort(now.begin(), now.end(), less);
  now.erase(std::unique(now.begin(), now.end(),
                        [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }),
            now.end());

  events_.clear();
  size_t i = 0, j = 0;
  auto event = [&](const Pair& p, bool began) {
    events_.push_back(
        {Ref<Collider>(p.a), Ref<Collider>(p.b), p.trigger, began, p.point, p.normal});
  };
  while (i < pairs_.size() || j < now.size()) {
    if (j == now.size() || (i < pairs_.size() && less(pairs_[i], now[j]))) {
      event(pairs_[i++], false);
    } else if (i == pairs_.size() || less(now[j], pairs_[i])) {
      event(now[j++], true);
    } else {
      ++i, ++j;
    }
  }
  for (const Pair& p : pairs_) p.a->pairs_--, p.b->pairs_--;
  for (const Pair& p : now) p.a->pairs_++, p.b->pairs_++;
  pairs_ = std::move(now);

  // Trigger events of this step join in, everything in the order of the pairs' ids.
  auto& te = triggers_->events;
  if (te.empty()) return;
  events_.insert(events_.end(), te.begin(), te.end());
  te.clear();
  std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
    uint64_t xa = x.a.get()->id_, ya = y.a.get()->id_;
    return xa != ya ? xa < ya : x.b.get()->id_ < y.b.get()->id_;
  });
}

namespace {

// Whether two shapes overlap, as Bullet's contact algorithms would find them (a contact at
// a distance of zero or less): exact tests for the spheres that make up most triggers,
// Bullet's own test for every other pair.
bool shapesOverlap(btCollisionWorld& world, const btCollisionShape* sa, const btTransform& pa,
                   const btCollisionShape* sb, const btTransform& pb) {
  if (sb->getShapeType() == SPHERE_SHAPE_PROXYTYPE && sa->getShapeType() != SPHERE_SHAPE_PROXYTYPE)
    return shapesOverlap(world, sb, pb, sa, pa);
  if (sa->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    const btScalar r = static_cast<const btSphereShape*>(sa)->getRadius();
    const btVector3& c = pa.getOrigin();
    switch (sb->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE: {
        btScalar lim = r + static_cast<const btSphereShape*>(sb)->getRadius();
        return (pb.getOrigin() - c).length2() <= lim * lim;
      }
      case CAPSULE_SHAPE_PROXYTYPE: {
        auto* cap = static_cast<const btCapsuleShape*>(sb);
        btVector3 axis = pb.getBasis().getColumn(cap->getUpAxis()) * cap->getHalfHeight();
        btVector3 from = pb.getOrigin() - axis, ab = axis * 2;
        btScalar l2 = ab.length2();
        btScalar s = l2 > 0 ? btMax(btScalar(0), btMin(btScalar(1), (c - from).dot(ab) / l2)) : 0;
        btScalar lim = r + cap->getRadius();
        return (c - (from + ab * s)).length2() <= lim * lim;
      }
      case BOX_SHAPE_PROXYTYPE: {
        // As Bullet's sphere-box test: the box's inner extents, rounded by its margin.
        auto* box = static_cast<const btBoxShape*>(sb);
        btVector3 local = pb.invXform(c);
        btVector3 h = box->getHalfExtentsWithoutMargin();
        btVector3 nearest(btMax(-h.x(), btMin(h.x(), local.x())),
                          btMax(-h.y(), btMin(h.y(), local.y())),
                          btMax(-h.z(), btMin(h.z(), local.z())));
        btScalar lim = r + box->getMargin();
        return (local - nearest).length2() <= lim * lim;
      }
      default:
        break;
    }
  }
  struct Touch : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= kTriggerDistance) hit = true;
      return 0;
    }
  } touch;
  btCollisionObject a, b;
  a.setCollisionShape(const_cast<btCollisionShape*>(sa));
  a.setWorldTransform(pa);
  b.setCollisionShape(const_cast<btCollisionShape*>(sb));
  b.setWorldTransform(pb);
  world.contactPairTest(&a, &b, touch);
  return touch.hit;
}

}  // namespace

void PhysicsWorld::findTriggerPairs() {
  TriggerPairs& tp = *triggers_;
  struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btBroadphaseProxy*>* list;
    bool process(const btBroadphaseProxy* proxy) override {
      list->push_back(proxy);
      return true;
    }
  } candidates;
  candidates.list = &tp.candidates;
  const auto& ignored = bt_->dispatcher.ignored;
  auto event = [&](Collider* t, Collider* other, bool began) {
    Collider* a = t->id_ < other->id_ ? t : other;
    Collider* b = a == t ? other : t;
    tp.events.push_back({Ref<Collider>(a), Ref<Collider>(b), true, began, {}, {}});
  };
  auto byId = [](const Collider::Touch& x, const Collider::Touch& y) { return x.id < y.id; };
  for (Collider* t : colliders_) {
    const btCollisionObject* to = t->object_.get();
    const btBroadphaseProxy* tproxy = to ? to->getBroadphaseHandle() : nullptr;
    auto& now = tp.now;
    now.clear();
    if (tproxy && isTriggerSphere(tproxy)) {
      tp.candidates.clear();
      bt_->broadphase.aabbTest(tproxy->m_aabbMin, tproxy->m_aabbMax, candidates);
      for (const btBroadphaseProxy* p : tp.candidates) {
        // Who meets whom, as Bullet's pair cache would have it.
        if (p == tproxy || !(tproxy->m_collisionFilterGroup & p->m_collisionFilterMask) ||
            !(p->m_collisionFilterGroup & tproxy->m_collisionFilterMask))
          continue;
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        Collider* oc = colliderOfObject(o);
        // Two trigger spheres: the lower id looks after the pair.
        if (oc && oc->id_ < t->id_ && isTriggerSphere(p)) continue;
        if (!ignored.empty() &&
            ignored.count(to < o ? std::make_pair(to, o) : std::make_pair(o, to)))
          continue;
        // Bullet leaves a pair of two resting objects as it was (a body asleep in a static
        // trigger).
        const bool resting = !to->isActive() && !o->isActive();
        auto visit = [&](Collider* other, const btCollisionShape* shape, const btTransform& pose) {
          Collider::Touch touch{other->id_, other};
          if (resting ? std::binary_search(t->touches_.begin(), t->touches_.end(), touch, byId)
                      : shapesOverlap(bt_->world, t->shape_.get(), to->getWorldTransform(), shape,
                                      pose))
            now.push_back(touch);
        };
        if (oc) {
          if (oc->shape_) visit(oc, o->getCollisionShape(), o->getWorldTransform());
        } else if (Body* b = bodyOfObject(o)) {
          const btTransform& w = o->getWorldTransform();
          int count = b->compound_->getNumChildShapes();
          for (int i = 0; i < count && i < int(b->colliders_.size()); ++i)
            visit(b->colliders_[size_t(i)], b->compound_->getChildShape(i),
                  w * b->compound_->getChildTransform(i));
        }
      }
      std::sort(now.begin(), now.end(), byId);
    } else if (t->touches_.empty()) {
      continue;  // no longer a trigger sphere in the world: whatever it overlapped has ended
    }
    // What began and what ended since the last step.
    auto& before = t->touches_;
    size_t i = 0, j = 0;
    while (i < before.size() || j < now.size()) {
      if (j == now.size() || (i < before.size() && before[i].id < now[j].id)) {
        event(t, before[i].other, false);
        t->pairs_--, before[i].other->pairs_--;
        ++i;
      } else if (i == before.size() || now[j].id < before[i].id) {
        event(t, now[j].other, true);
        t->pairs_++, now[j].other->pairs_++;
        ++j;
      } else {
        ++i, ++j;
      }
    }
    before.swap(now);
  }
}

namespace {

Vec3 velocityOf(const Collider& c) {
  if (c.body()) return c.body()->velocity();
  if (auto* cap = dynamic_cast<const CharacterCapsule*>(&c)) return cap->velocity();
  return {};
}

template <class Fn>
void notifyObject(GameObject& o, Fn fn) {
  std::vector<Component*> list;
  for (auto& c : o.components()) list.push_back(c.get());
  for (Component* c : list)
    if (c->isActiveAndEnabled()) fn(*c);
}

// The collider's object and, when the collider sits below its body, the body's object.
template <class Fn>
void notify(Collider& c, Fn fn) {
  notifyObject(c.gameObject(), fn);
  if (c.body() && &c.body()->gameObject() != &c.gameObject())
    notifyObject(c.body()->gameObject(), fn);
}

}  // namespace

void PhysicsWorld::deliver() {
  auto events = std::move(events_);
  events_.clear();
  for (const Event& e : events) {
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    if (!a || !b || !a->inWorld() || !b->inWorld()) continue;
    if (e.trigger) {
      if (e.began) {
        notify(*a, [&](Component& c) { c.triggerEntered(*b); });
        notify(*b, [&](Component& c) { c.triggerEntered(*a); });
      } else {
        notify(*a, [&](Component& c) { c.triggerLeft(*b); });
        notify(*b, [&](Component& c) { c.triggerLeft(*a); });
      }
      continue;
    }
    Vec3 va = velocityOf(*a), vb = velocityOf(*b);
    Contact ca{b, b->body(), &b->gameObject(), a, e.point, e.normal, va - vb};
    Contact cb{a, a->body(), &a->gameObject(), b, e.point, -e.normal, vb - va};
    if (e.began) {
      notify(*a, [&](Component& c) { c.contactBegan(ca); });
      notify(*b, [&](Component& c) { c.contactBegan(cb); });
    } else {
      notify(*a, [&](Component& c) { c.contactEnded(ca); });
      notify(*b, [&](Component& c) { c.contactEnded(cb); });
    }
  }
}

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

void PhysicsWorld::forgetPairs(Collider& c) {
  if (c.pairs_ == 0) return;
  for (const Collider::Touch& t : c.touches_) c.pairs_--, t.other->pairs_--;
  c.touches_.clear();
  for (Collider* x : colliders_) {
    if (c.pairs_ == 0) break;
    if (!x->touches_.empty())
      dropTouches(*x, [&](const Collider::Touch& t) { return t.other == &c; });
  }
  auto it = std::remove_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
    if (p.a != &c && p.b != &c) return false;
    p.a->pairs_--;
    p.b->pairs_--;
    return true;
  });
  pairs_.erase(it, pairs_.end());
}

// ---------------------------------------------------------------- ignored pairs

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  auto same = [&](const std::pair<Ref<Collider>, Ref<Collider>>& p) {
    return (p.first.get() == &a && p.second.get() == &b) ||
           (p.first.get() == &b && p.second.get() == &a);
  };
  if (ignore) {
    if (!collisionIgnored(a, b)) ignored_.emplace_back(Ref<Collider>(&a), Ref<Collider>(&b));
  } else {
    ignored_.erase(std::remove_if(ignored_.begin(), ignored_.end(), same), ignored_.end());
  }
  ignoredDirty_ = true;
  if (!stepping_) rebuildIgnored();
}

bool PhysicsWorld::collisionIgnored(const Collider& a, const Collider& b) const {
  for (auto& p : ignored_)
    if ((p.first.get() == &a && p.second.get() == &b) ||
        (p.first.get() == &b && p.second.get() == &a))
      return true;
  return false;
}

void PhysicsWorld::rebuildIgnored() {
  ignoredDirty_ = false;
  ignored_.erase(std::remove_if(ignored_.begin(), ignored_.end(),
                                [](auto& p) { return !p.first || !p.second; }),
                 ignored_.end());
  auto& set = bt_->dispatcher.ignored;
  set.clear();
  for (auto& [ra, rb] : ignored_) {
    const btCollisionObject* oa = objectOf(*ra);
    const btCollisionObject* ob = objectOf(*rb);
    if (!oa || !ob || oa == ob) continue;
    set.insert(oa < ob ? std::make_pair(oa, ob) : std::make_pair(ob, oa));
  }
  if (set.empty()) return;
  // Contacts that exist already end now, quietly, as if the pair had never met.
  auto* cache = bt_->broadphase.getOverlappingPairCache();
  for (auto& [oa, ob] : set) {
    if (!oa->getBroadphaseHandle() || !ob->getBroadphaseHandle()) continue;
    auto* pa = const_cast<btBroadphaseProxy*>(oa->getBroadphaseHandle());
    auto* pb = const_cast<btBroadphaseProxy*>(ob->getBroadphaseHandle());
    if (btBroadphasePair* p = cache->findPair(pa, pb))
      cache->cleanOverlappingPair(*p, &bt_->dispatcher);
  }
  pairs_.erase(
      std::remove_if(pairs_.begin(), pairs_.end(),
                     [&](const Pair& p) {
                       const btCollisionObject* oa = objectOf(*p.a);
                       const btCollisionObject* ob = objectOf(*p.b);
                       if (!oa || !ob) return false;
                       if (!set.count(oa < ob ? std::make_pair(oa, ob) : std::make_pair(ob, oa)))
                         return false;
                       p.a->pairs_--;
                       p.b->pairs_--;
                       return true;
                     }),
      pairs_.end());
  for (Collider* x : colliders_) {
    if (x->touches_.empty()) continue;
    const btCollisionObject* ox = objectOf(*x);
    dropTouches(*x, [&](const Collider::Touch& t) {
      const btCollisionObject* ot = objectOf(*t.other);
      return ox && ot && set.count(ox < ot ? std::make_pair(ox, ot) : std::make_pair(ot, ox));
    });
  }
}

// ---------------------------------------------------------------- queries

bool PhysicsWorld::passes(const Collider& c, const Filter& f) const {
  int layer = c.gameObject().layer;
  if (layer < 0 || layer > 31 || !((f.layers >> layer) & 1u)) return false;
  if (c.trigger_ && !c.capsule_ && !f.hitTriggers) return false;
  if (f.excludeBody && c.body_ == f.excludeBody) return false;
  return true;
}

void PhysicsWorld::castRay(Vec3 origin, Vec3 dir, float maxDistance, const Filter& f, bool all,
                           std::vector<RayHit>& out) {
  float len = dir.magnitude();
  if (!(len > 1e-12f) || !(maxDistance >= 0)) return;
  Vec3 d = dir / len;
  btVector3 o = toBt(origin);
  btVector3 inv(d.x == 0 ? 1e30f : 1 / d.x, d.y == 0 ? 1e30f : 1 / d.y, d.z == 0 ? 1e30f : 1 / d.z);
  float best = maxDistance;
  RayHit bestHit;
  bool found = false;
  auto record = [&](Collider* c, float t, Vec3 n) {
    RayHit h{c, &c->gameObject(), c->body_, origin + d * t, n, t};
    if (all) {
      out.push_back(h);
    } else if (!found || t < best || (t == best && c->id_ < bestHit.collider->id_)) {
      best = t;
      bestHit = h;
      found = true;
    }
  };
  auto leaf = [&](const btCollisionObject* obj) {
    if (obj == f.excludeObject) return;
    float limit = all ? maxDistance : best;
    float t;
    Vec3 n;
    if (Collider* c = colliderOfObject(obj)) {
      if (!c->shape_ || !passes(*c, f)) return;
      if (rayShape(c->info_, obj, obj->getCollisionShape(), obj->getWorldTransform(), origin, d,
                   limit, t, n))
        record(c, t, n);
    } else if (Body* b = bodyOfObject(obj)) {
      if (b == f.excludeBody) return;
      const btTransform& w = obj->getWorldTransform();
      int count = b->compound_->getNumChildShapes();
      for (int i = 0; i < count && i < int(b->colliders_.size()); ++i) {
        Collider* child = b->colliders_[size_t(i)];
        if (!passes(*child, f)) continue;
        btTransform ct = w * b->compound_->getChildTransform(i);
        limit = all ? maxDistance : best;
        if (rayShape(child->info_, obj, b->compound_->getChildShape(i), ct, origin, d, limit, t, n))
          record(child, t, n);
      }
    }
  };
  struct Entry {
    const btDbvtNode* node;
    float t;
  };
  // One stack serves every ray; a ray cast from inside another (a wheel's, during the step)
  // gets its own.
  thread_local std::vector<Entry> shared;
  std::vector<Entry> local;
  std::vector<Entry>& stack = rayDepth_ == 0 ? shared : local;
  ++rayDepth_;
  for (int s = 0; s < 2; ++s) {
    const btDbvtNode* root = bt_->broadphase.m_sets[s].m_root;
    if (!root) continue;
    float t0;
    if (!slab(root->volume.Mins(), root->volume.Maxs(), o, inv, all ? maxDistance : best, t0))
      continue;
    stack.clear();
    stack.push_back({root, t0});
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      float limit = all ? maxDistance : best;
      if (e.t > limit) continue;
      const btDbvtNode* node = e.node;
      if (node->isleaf()) {
        leaf(static_cast<const btCollisionObject*>(
            static_cast<btBroadphaseProxy*>(node->data)->m_clientObject));
        continue;
      }
      float ta, tb;
      const btDbvtNode* ca = node->childs[0];
      const btDbvtNode* cb = node->childs[1];
      bool ha = slab(ca->volume.Mins(), ca->volume.Maxs(), o, inv, limit, ta);
      bool hb = slab(cb->volume.Mins(), cb->volume.Maxs(), o, inv, limit, tb);
      // The nearer child is searched first.
      if (ha && hb) {
        if (ta <= tb) {
          stack.push_back({cb, tb});
          stack.push_back({ca, ta});
        } else {
          stack.push_back({ca, ta});
          stack.push_back({cb, tb});
        }
      } else if (ha) {
        stack.push_back({ca, ta});
      } else if (hb) {
        stack.push_back({cb, tb});
      }
    }
  }
  --rayDepth_;
  if (all) {
    std::sort(out.begin(), out.end(), [](const RayHit& x, const RayHit& y) {
      return x.distance != y.distance ? x.distance < y.distance : x.collider->id_ < y.collider->id_;
    });
  } else if (found) {
    out.push_back(bestHit);
  }
}

std::optional<RayHit> PhysicsWorld::rayCast(Vec3 origin, Vec3 direction, float maxDistance,
                                            LayerMask mask, Triggers triggers) {
  std::vector<RayHit> out;
  castRay(origin, direction, maxDistance, Filter{resolve(mask), triggers == Triggers::Hit}, false,
          out);
  if (out.empty()) return std::nullopt;
  return out.front();
}

std::optional<RayHit> PhysicsWorld::rayCastExcluding(Vec3 origin, Vec3 direction, float maxDistance,
                                                     const Body& exclude, LayerMask mask) {
  std::vector<RayHit> out;
  Filter f{resolve(mask), false};
  f.excludeBody = &exclude;
  castRay(origin, direction, maxDistance, f, false, out);
  if (out.empty()) return std::nullopt;
  return out.front();
}

std::vector<RayHit> PhysicsWorld::rayCastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                             LayerMask mask, Triggers triggers) {
  std::vector<RayHit> out;
  castRay(origin, direction, maxDistance, Filter{resolve(mask), triggers == Triggers::Hit}, true,
          out);
  return out;
}

namespace {

constexpr float kOverlapSlack = 1e-4f;  // touching counts as overlapping

// Oriented boxes by separating axes.
bool boxBox(const btTransform& a, Vec3 ha, const btTransform& b, Vec3 hb) {
  const btMatrix3x3& ra = a.getBasis();
  const btMatrix3x3& rb = b.getBasis();
  btVector3 ax[3] = {ra.getColumn(0), ra.getColumn(1), ra.getColumn(2)};
  btVector3 bx[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
  btVector3 t = b.getOrigin() - a.getOrigin();
  auto separated = [&](const btVector3& axis) {
    float len2 = float(axis.length2());
    if (len2 < 1e-10f) return false;
    float pa = 0, pb = 0;
    for (int i = 0; i < 3; ++i) {
      pa += ha[i] * std::fabs(float(ax[i].dot(axis)));
      pb += hb[i] * std::fabs(float(bx[i].dot(axis)));
    }
    float gap = std::fabs(float(t.dot(axis))) - pa - pb;
    return gap > kOverlapSlack * std::sqrt(len2);
  };
  for (int i = 0; i < 3; ++i)
    if (separated(ax[i]) || separated(bx[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated(ax[i].cross(bx[j]))) return false;
  return true;
}

bool sphereBox(Vec3 c, float r, const btTransform& box, Vec3 h) {
  btVector3 local = (toBt(c) - box.getOrigin()) * box.getBasis();
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    float v = float(local[i]);
    float e = v < -h[i] ? -h[i] - v : (v > h[i] ? v - h[i] : 0.0f);
    d2 += e * e;
  }
  float lim = r + kOverlapSlack;
  return d2 <= lim * lim;
}

float segmentDistance2(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l2 = dot(ab, ab);
  float s = l2 > 0 ? clamp01(dot(p - a, ab) / l2) : 0;
  return (p - (a + ab * s)).sqrMagnitude();
}

}  // namespace

std::vector<Collider*> PhysicsWorld::overlap(btCollisionShape& shape, const btTransform& p,
                                             const Filter& f) {
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(p);
  probe.setUserIndex(kQueryObject);
  const bool isBox = shape.getShapeType() == BOX_SHAPE_PROXYTYPE;
  const bool isSphere = shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  Vec3 half = isBox ? fromBt(static_cast<btBoxShape&>(shape).getHalfExtentsWithMargin()) : Vec3{};
  float radius = isSphere ? float(static_cast<btSphereShape&>(shape).getRadius()) : 0.0f;
  Vec3 center = fromBt(p.getOrigin());

  std::vector<Collider*> found;
  // Shapes with no exact test here go through Bullet.
  struct Exact : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= kOverlapSlack) hit = true;
      return 0;
    }
  };
  auto test = [&](const Collider& c, const btTransform& pose, const btCollisionObject* obj,
                  int child) {
    const ColliderShape& s = c.info_;
    Vec3 pc = fromBt(pose.getOrigin());
    if (isBox && s.kind == ColliderShape::Box) return boxBox(p, half, pose, s.half);
    if (isBox && s.kind == ColliderShape::Sphere) return sphereBox(pc, s.radius, p, half);
    if (isSphere && s.kind == ColliderShape::Box) return sphereBox(center, radius, pose, s.half);
    if (isSphere && s.kind == ColliderShape::Sphere) {
      float lim = radius + s.radius + kOverlapSlack;
      return (center - pc).sqrMagnitude() <= lim * lim;
    }
    if (isSphere && s.kind == ColliderShape::Capsule) {
      Vec3 axis = fromBt(pose.getBasis().getColumn(s.axis)) * s.halfLength;
      float lim = radius + s.radius + kOverlapSlack;
      return segmentDistance2(center, pc - axis, pc + axis) <= lim * lim;
    }
    Exact cb;
    if (child < 0) {
      bt_->world.contactPairTest(&probe, const_cast<btCollisionObject*>(obj), cb);
    } else {
      // One part of a body: a stand-in object with just that part's shape.
      btCollisionObject part;
      part.setCollisionShape(c.shape_.get());
      part.setWorldTransform(pose);
      bt_->world.contactPairTest(&probe, &part, cb);
    }
    return cb.hit;
  };
  struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*> list;
    bool process(const btBroadphaseProxy* proxy) override {
      list.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      return true;
    }
  } candidates;
  btVector3 lo, hi;
  shape.getAabb(p, lo, hi);
  bt_->broadphase.aabbTest(lo, hi, candidates);
  for (const btCollisionObject* obj : candidates.list) {
    if (Collider* c = colliderOfObject(obj)) {
      if (c->shape_ && passes(*c, f) && test(*c, obj->getWorldTransform(), obj, -1))
        found.push_back(c);
    } else if (Body* b = bodyOfObject(obj)) {
      if (b == f.excludeBody) continue;
      const btTransform& w = obj->getWorldTransform();
      for (size_t i = 0; i < b->colliders_.size(); ++i) {
        Collider* child = b->colliders_[i];
        if (!passes(*child, f)) continue;
        btTransform ct = w * b->compound_->getChildTransform(int(i));
        if (test(*child, ct, obj, int(i))) found.push_back(child);
      }
    }
  }
  std::sort(found.begin(), found.end(), [](Collider* x, Collider* y) { return x->id_ < y->id_; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<Collider*> PhysicsWorld::overlapBox(Vec3 center, Vec3 halfExtents, Quat rotation,
                                                LayerMask mask, Triggers triggers) {
  Vec3 h = absVec(halfExtents);
  if (!(h.x > 0 && h.y > 0 && h.z > 0)) return {};
  btBoxShape box(toBt(h));
  box.setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.2f));
  return overlap(box, pose(center, rotation.normalized()),
                 Filter{resolve(mask), triggers == Triggers::Hit});
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, LayerMask mask,
                                                   Triggers triggers) {
  if (!(radius > 0)) return {};
  btSphereShape sphere(radius);
  return overlap(sphere, pose(center, Quat{}), Filter{resolve(mask), triggers == Triggers::Hit});
}

// ---------------------------------------------------------------- navigation geometry

void PhysicsWorld::staticTriangles(std::vector<Vec3>& out) {
  syncTransforms();
  auto box = [&](Vec3 c, Quat q, Vec3 h) {
    for (int axis = 0; axis < 3; ++axis) {
      for (float s : {1.0f, -1.0f}) {
        Vec3 n, u, v;
        n[axis] = s * h[axis];
        u[(axis + 1) % 3] = h[(axis + 1) % 3];
        v[(axis + 2) % 3] = h[(axis + 2) % 3];
        if (s < 0) std::swap(u, v);  // keeps every face turned outwards
        Vec3 corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
        const int tri[6] = {0, 2, 3, 0, 1, 2};
        for (int k : tri) out.push_back(c + q * corners[k]);
      }
    }
  };
  for (Collider* c : colliders_) {
    if (c->body_ || c->trigger_ || c->capsule_ || !c->shape_) continue;
    Transform& t = c->transform();
    Vec3 center = t.transformPoint(c->center_);
    Quat q = t.rotation();
    const ColliderShape& s = c->info_;
    switch (s.kind) {
      case ColliderShape::Box:
        box(center, q, s.half);
        break;
      case ColliderShape::Sphere:
        box(center, q, Vec3{s.radius, s.radius, s.radius});
        break;
      case ColliderShape::Capsule: {
        Vec3 h{s.radius, s.radius, s.radius};
        h[s.axis] += s.halfLength;
        box(center, q, h);
        break;
      }
      case ColliderShape::Mesh: {
        auto* m = dynamic_cast<MeshCollider*>(c);
        if (!m) break;
        const auto& vs = m->vertices();
        const auto& ts = m->triangles();
        for (size_t i = 0; i + 2 < ts.size(); i += 3)
          for (int k = 0; k < 3; ++k)
            out.push_back(t.transformPoint(vs[size_t(ts[i + size_t(k)])] + c->center_));
        break;
      }
      case ColliderShape::None:
        break;
    }
  }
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

PhysicsWorld& physics() {
  return physics(World::current());
}

}  // namespace kostka
