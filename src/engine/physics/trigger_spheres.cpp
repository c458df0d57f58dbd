// Trigger spheres, tested by the physics world itself rather than through Bullet's broadphase and
// pair cache, where each of their many pairs would be tracked and get a contact manifold. Other
// colliders come from Bullet's broadphase, other spheres from the spheres' own tree; each
// sphere's overlaps are kept by id from step to step and only the changes are worked out.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"

namespace kostka {

namespace {

// How far a trigger sphere's candidate list reaches past its bounds: the list holds until the
// sphere and anything else have moved half of this between them.
constexpr float kNearMargin = 5.0f;
// A candidate's answer that holds for no travel at all.
constexpr double kNever = -1e300;

}  // namespace

void PhysicsWorld::listNear(Collider& t) {
  TriggerPairs& tp = *triggers_;
  struct Candidates : btBroadphaseAabbCallback {
    std::vector<const btBroadphaseProxy*>* list;
    bool process(const btBroadphaseProxy* proxy) override {
      list->push_back(proxy);
      return true;
    }
  } candidates;
  candidates.list = &tp.candidates;
  SphereLeaves spheres(tp.spheres);
  const auto& ignored = bt_->dispatcher.ignored;
  const btCollisionObject* to = t.object_.get();
  const int group = t.sphereGroup_, mask = maskOf(group);
  auto isIgnored = [&](const btCollisionObject* o) {
    return !ignored.empty() &&
           ignored.count(to < o ? std::make_pair(to, o) : std::make_pair(o, to));
  };
  auto& near = t.near_;
  near.clear();
  t.nearEpoch_ = shapeEpoch_;
  t.nearMotion_ = motion_;
  btVector3 lo, hi;
  t.shape_->getAabb(to->getWorldTransform(), lo, hi);
  const btVector3 margin(kNearMargin, kNearMargin, kNearMargin);
  lo -= margin;
  hi += margin;
  tp.candidates.clear();
  bt_->broadphase.aabbTest(lo, hi, candidates);
  for (const btBroadphaseProxy* p : tp.candidates) {
    // Who meets whom, as Bullet's pair cache would have it.
    if (!(group & p->m_collisionFilterMask) || !(p->m_collisionFilterGroup & mask)) continue;
    const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    if (isIgnored(o)) continue;
    if (Collider* oc = colliderOfObject(o)) {
      if (oc->shape_) near.push_back({oc, &oc->travelled_, kNever, false});
    } else if (Body* b = bodyOfObject(o)) {
      int count = b->compound_->getNumChildShapes();
      for (int i = 0; i < count && i < int(b->colliders_.size()); ++i)
        near.push_back({b->colliders_[size_t(i)], &b->travelled_, kNever, false});
    }
  }
  // Two trigger spheres: the lower id looks after the pair.
  tp.spheres.clear();
  bt_->spheres.collideTV(bt_->spheres.m_root, btDbvtVolume::FromMM(lo, hi), spheres);
  for (const btCollisionObject* o : tp.spheres) {
    Collider* oc = colliderOfObject(o);
    if (oc->id_ <= t.id_) continue;
    const int og = oc->sphereGroup_;
    if (!(group & maskOf(og)) || !(og & mask) || isIgnored(o)) continue;
    near.push_back({oc, &oc->travelled_, kNever, false});
  }
  // What it overlaps keeps its answer until tested; what it overlapped that is out of reach
  // now has ended.
  const uint64_t found = nextMark_ += 2, known = found + 1;
  for (const Collider::Touch& x : t.touches_) x.other->mark_ = found;
  for (Collider::Near& n : near)
    if (n.other->mark_ == found) {
      n.overlapping = true;
      n.other->mark_ = known;
    }
  for (const Collider::Touch& x : t.touches_)
    if (x.other->mark_ == found) tp.ended.push_back(x);
}

void PhysicsWorld::findTriggerPairs() {
  TriggerPairs& tp = *triggers_;
  // How far everything moved since the last pass: own objects were counted as they moved,
  // bodies are looked at here.
  float most = movedSincePass_;
  movedSincePass_ = 0;
  for (Body* b : bodies_) {
    const btTransform& w = b->rigid_->getWorldTransform();
    Vec3 o = fromBt(w.getOrigin());
    Quat q = fromBt(w.getRotation());
    if (b->passSeen_) {
      float d = moveBound(pose(b->passOrigin_, b->passRotation_), w, reachOf(*b->compound_));
      b->travelled_ += d;
      most = std::max(most, d);
    }
    b->passSeen_ = true;
    b->passOrigin_ = o;
    b->passRotation_ = q;
  }
  motion_ += most;
  auto event = [&](Collider* t, Collider* other, bool began) {
    Collider* a = t->id_ < other->id_ ? t : other;
    Collider* b = a == t ? other : t;
    tp.events.push_back({Ref<Collider>(a), Ref<Collider>(b), true, began, {}, {}});
  };
  auto byId = [](const Collider::Touch& x, const Collider::Touch& y) { return x.id < y.id; };
  size_t kept = 0;
  for (size_t k = 0; k < spheres_.size(); ++k) {
    Collider* t = spheres_[k];
    const btCollisionObject* to = t->object_.get();
    auto& began = tp.began;
    auto& ended = tp.ended;
    began.clear();
    ended.clear();
    if (t->sphereLeaf_) {
      if (t->nearEpoch_ != shapeEpoch_ || 2 * (motion_ - t->nearMotion_) >= kNearMargin)
        listNear(*t);
      const btTransform& tpose = to->getWorldTransform();
      const double tt = t->travelled_;
      const bool active = to->isActive();
      btVector3 tlo, thi;
      t->shape_->getAabb(tpose, tlo, thi);
      for (Collider::Near& n : t->near_) {
        Collider* oc = n.other;
        const bool part = oc->body_ && oc->child_ >= 0;
        if (!active) {
          const btCollisionObject* o = part ? oc->body_->rigid_.get() : oc->object_.get();
          if (!o->isActive()) {
            // Bullet leaves a pair of two resting objects that its broadphase pairs as it was
            // (a body asleep in a static trigger).
            const btBroadphaseProxy* p = o->getBroadphaseHandle();
            const btVector3 pad(gContactBreakingThreshold, gContactBreakingThreshold,
                                gContactBreakingThreshold);
            n.until = kNever;
            if (n.overlapping &&
                !(p && TestAabbAgainstAabb2(tlo - pad, thi + pad, p->m_aabbMin, p->m_aabbMax))) {
              n.overlapping = false;
              ended.push_back({oc->id_, oc});
            }
            continue;
          }
        }
        const double travel = tt + *n.travelled;
        if (travel <= n.until) continue;
        float slack = 0;
        bool overlaps;
        if (part) {
          const btCompoundShape& shape = *oc->body_->compound_;
          overlaps = shapesOverlap(
              bt_->world, t->shape_.get(), tpose, shape.getChildShape(oc->child_),
              oc->body_->rigid_->getWorldTransform() * shape.getChildTransform(oc->child_), &slack);
        } else {
          const btCollisionObject* o = oc->object_.get();
          overlaps = shapesOverlap(bt_->world, t->shape_.get(), tpose, o->getCollisionShape(),
                                   o->getWorldTransform(), &slack);
        }
        n.until = travel + double(slack);
        if (overlaps != n.overlapping) {
          n.overlapping = overlaps;
          (overlaps ? began : ended).push_back({oc->id_, oc});
        }
      }
    } else if (t->touches_.empty()) {
      // No longer a trigger sphere in the world, and whatever it overlapped has ended.
      t->sphereListed_ = false;
      continue;
    } else {
      ended = t->touches_;
    }
    auto& touches = t->touches_;
    if (!ended.empty()) {
      const uint64_t gone = nextMark_ += 2;
      for (const Collider::Touch& x : ended) {
        x.other->mark_ = gone;
        event(t, x.other, false);
        t->pairs_--, x.other->pairs_--;
      }
      std::erase_if(touches, [&](const Collider::Touch& x) { return x.other->mark_ == gone; });
    }
    if (!began.empty()) {
      std::sort(began.begin(), began.end(), byId);
      for (const Collider::Touch& x : began) {
        event(t, x.other, true);
        t->pairs_++, x.other->pairs_++;
      }
      // Kept in id order: the new ones merge in.
      size_t mid = touches.size();
      touches.insert(touches.end(), began.begin(), began.end());
      std::inplace_merge(touches.begin(), touches.begin() + long(mid), touches.end(), byId);
    }
    spheres_[kept++] = t;
  }
  spheres_.resize(kept);
}

}  // namespace kostka
