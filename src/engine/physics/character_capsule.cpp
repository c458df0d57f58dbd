#include "engine/physics/character_capsule.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

namespace {

constexpr int kMaxSlides = 4;

// The nearest solid surface in the capsule's way; surfaces it moves away from are passed by.
// Colliders below the capsule's own object (a walking machine's hull and limbs, carried with
// it) never block it.
bool ownPart(const btBroadphaseProxy* proxy, const Transform* owner) {
  if (!owner) return false;
  const Collider* c =
      colliderOfObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  return c && c->transform().isChildOf(*owner);
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* self,
                const Transform* owner)
      : ClosestConvexResultCallback(from, to),
        self(self),
        owner(owner),
        dir((to - from).normalized()) {
    m_collisionFilterGroup = kKinematic;
    m_collisionFilterMask = kSolidGroups;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == self) return false;
    return (proxy->m_collisionFilterGroup & kSolidGroups) != 0 && !ownPart(proxy, owner);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(dir) > -1e-3f) return 1;
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }
  const btCollisionObject* self;
  const Transform* owner;
  btVector3 dir;
};

// The deepest overlap of the capsule with a static or kinematic collider. A dynamic body that
// runs into the capsule is Bullet's to push back, as off any kinematic collider: were the
// capsule to step out of its way, the two would never come within contact distance and neither
// would hear of the touch.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  OverlapCallback(const btCollisionObject* self, const Transform* owner)
      : self(self), owner(owner) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == self) return false;
    return (proxy->m_collisionFilterGroup & (kStaticSolid | kKinematic)) != 0 &&
           !ownPart(proxy, owner);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    float dist = float(cp.getDistance());
    if (dist < deepest) {
      deepest = dist;
      // The normal on B points from B to A; turn it to push the capsule out.
      btVector3 n = cp.m_normalWorldOnB;
      push = w0->getCollisionObject() == self ? fromBt(n) : -fromBt(n);
    }
    return 0;
  }
  const btCollisionObject* self;
  const Transform* owner;
  float deepest = 0;
  Vec3 push;
};

}  // namespace

struct CharacterCapsule::Sweep {
  float distance = 0;  // along the motion
  Vec3 normal;
};

CharacterCapsule::CharacterCapsule() {
  capsule_ = true;
  setCenter({0, 1, 0});
}

void CharacterCapsule::setRadius(float r) {
  radius_ = r;
  shapeChanged();
}

void CharacterCapsule::setHeight(float h) {
  height_ = h;
  shapeChanged();
}

std::unique_ptr<btCollisionShape> CharacterCapsule::makeShape(Vec3 scale, ColliderShape& info) {
  auto s = makeCapsuleShape(1, radius_, height_, scale, info);
  if (!s)
    reportBadSize(fmt::format("radius {} and height {} have no volume", radius_, height_).c_str());
  return s;
}

Vec3 CharacterCapsule::capsuleCenter() const {
  return transform().transformPoint(center());
}

bool CharacterCapsule::sweep(Vec3 from, Vec3 motion, Sweep& hit) const {
  float len = motion.magnitude();
  if (len < 1e-6f || !shape_) return false;
  auto* shape = static_cast<btConvexShape*>(shape_.get());
  btTransform a(btQuaternion::getIdentity(), toBt(from));
  btTransform b(btQuaternion::getIdentity(), toBt(from + motion));
  SweepCallback cb(a.getOrigin(), b.getOrigin(), object_.get(), &transform());
  bulletWorld(*physics_).convexSweepTest(shape, a, b, cb, 0);
  if (!cb.hasHit()) return false;
  hit.distance = float(cb.m_closestHitFraction) * len;
  hit.normal = fromBt(cb.m_hitNormalWorld).normalized();
  return true;
}

Vec3 CharacterCapsule::recover(Vec3 center) const {
  if (!object_) return center;
  for (int i = 0; i < 4; ++i) {
    physics_->moveObject(*this, btTransform(btQuaternion::getIdentity(), toBt(center)));
    OverlapCallback cb(object_.get(), &transform());
    bulletWorld(*physics_).contactTest(object_.get(), cb);
    if (cb.deepest > -1e-3f) break;
    center += cb.push * (-cb.deepest + skinWidth_ * 0.5f);
  }
  return center;
}

bool CharacterCapsule::groundBelow(Vec3 center) const {
  // The same reach as a move's probe for a capsule that stands still.
  Sweep hit;
  return sweep(center, {0, -skinWidth_ * 2, 0}, hit) &&
         hit.normal.y >= std::cos(slopeLimit_ * kDegToRad);
}

bool CharacterCapsule::isGrounded() const {
  if (transform().version() == movedVersion_ || !physics_ || !object_) return grounded_;
  return groundBelow(capsuleCenter());
}

void CharacterCapsule::place(Vec3 center) {
  Vec3 offset = capsuleCenter() - transform().position();
  transform().setPosition(center - offset);
  if (object_) {
    physics_->moveObject(*this, btTransform(btQuaternion::getIdentity(), toBt(center)));
    bulletWorld(*physics_).updateSingleAabb(object_.get());
  }
  version_ = transform().version();
}

int CharacterCapsule::move(Vec3 motion) {
  if (!isActiveAndEnabled() || !physics_ || !object_) return CollidedNone;
  const float skin = skinWidth_;
  const float walkable = std::cos(slopeLimit_ * kDegToRad);
  Vec3 start = capsuleCenter();
  Vec3 pos = recover(start);
  int flags = CollidedNone;
  Sweep hit;

  Vec3 horizontal{motion.x, 0, motion.z};
  float vertical = motion.y;
  bool movesSideways = horizontal.sqrMagnitude() > 1e-12f;

  // Up: the step offset first (so low ledges can be climbed), then any upward motion.
  float stepUp = 0;
  if (movesSideways && stepOffset_ > 0) {
    stepUp = stepOffset_;
    if (sweep(pos, {0, stepUp, 0}, hit)) stepUp = std::max(0.0f, hit.distance - skin);
    pos.y += stepUp;
  }
  if (vertical > 0) {
    float up = vertical;
    if (sweep(pos, {0, up, 0}, hit)) {
      up = std::max(0.0f, hit.distance - skin);
      flags |= CollidedAbove;
    }
    pos.y += up;
  }

  // Sideways: slide along what is in the way.
  Vec3 rest = horizontal;
  for (int i = 0; i < kMaxSlides && rest.sqrMagnitude() > 1e-12f; ++i) {
    float len = rest.magnitude();
    Vec3 dir = rest / len;
    if (!sweep(pos, rest, hit)) {
      pos += rest;
      break;
    }
    float go = std::max(0.0f, hit.distance - skin);
    pos += dir * go;
    Vec3 n = hit.normal;
    if (n.y < walkable) {
      flags |= CollidedSides;
      // A wall or a steep slope: slide along it without climbing.
      n.y = 0;
      n = n.normalized();
      if (n.sqrMagnitude() == 0) break;
    }
    Vec3 left = dir * (len - go);
    rest = left - n * dot(left, n);
    if (n.y >= walkable) rest.y = 0;
  }

  // Down: back by the step taken up, plus any downward motion; the probe reaches a little
  // further, to find the ground under a capsule that stands still.
  float down = stepUp + std::max(0.0f, -vertical);
  bool landed = false;
  if (sweep(pos, {0, -(down + skin * 2), 0}, hit)) {
    float go = std::min(down, std::max(0.0f, hit.distance - skin));
    pos.y -= go;
    if (hit.normal.y >= walkable) {
      landed = true;
    } else {
      // Steep ground: slide down along it.
      flags |= CollidedSides;
      Vec3 left{0, -(down - go), 0};
      Vec3 slide = left - hit.normal * dot(left, hit.normal);
      Sweep more;
      if (slide.sqrMagnitude() > 1e-12f) {
        if (!sweep(pos, slide, more))
          pos += slide;
        else
          pos += slide.normalized() * std::max(0.0f, more.distance - skin);
      }
    }
  } else {
    pos.y -= down;
  }
  if (landed) flags |= CollidedBelow;

  place(pos);
  movedVersion_ = transform().version();
  flags_ = flags;
  grounded_ = (flags & CollidedBelow) != 0;
  float dt = world().clock().delta();
  velocity_ = dt > 0 ? (pos - start) / dt : Vec3{};
  return flags;
}

bool CharacterCapsule::simpleMove(Vec3 velocity) {
  float dt = world().clock().delta();
  if (dt <= 0) return grounded_;
  float g = physics_ ? physics_->gravity().y : -9.81f;
  fallSpeed_ = grounded_ ? 0.0f : fallSpeed_ + g * dt;
  move(Vec3{velocity.x * dt, fallSpeed_ * dt, velocity.z * dt});
  if (grounded_) fallSpeed_ = 0;
  return grounded_;
}

KOSTKA_REGISTER(CharacterCapsule) {
  t.inherits<Collider>();
  t.property("radius", &CharacterCapsule::radius, &CharacterCapsule::setRadius);
  t.property("height", &CharacterCapsule::height, &CharacterCapsule::setHeight);
  t.property("stepOffset", &CharacterCapsule::stepOffset, &CharacterCapsule::setStepOffset);
  t.property("slopeLimit", &CharacterCapsule::slopeLimit, &CharacterCapsule::setSlopeLimit);
  t.property("skinWidth", &CharacterCapsule::skinWidth, &CharacterCapsule::setSkinWidth);
}

}  // namespace kostka
