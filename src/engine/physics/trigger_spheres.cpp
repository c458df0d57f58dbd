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
// A sphere walks all its candidates instead of its heap while more than one in this many
// were due in its last pass.
constexpr size_t kHeapShare = 16;
// More joined, left or changed than this since the last pass, and every list is made again.
constexpr size_t kManyChanges = 64;
// Candidates come out of a sphere's heap this much early, against rounding in the sums.
constexpr double kDueEarly = 1e-6;

// Whether every part of a body is round about the body's up axis: spheres and upright capsules
// centred on it.
bool roundAboutUp(const btCompoundShape& shape) {
  const int n = shape.getNumChildShapes();
  for (int i = 0; i < n; ++i) {
    const btTransform& at = shape.getChildTransform(i);
    if (std::fabs(at.getOrigin().x()) > 1e-6f || std::fabs(at.getOrigin().z()) > 1e-6f)
      return false;
    const btCollisionShape* s = shape.getChildShape(i);
    if (s->getShapeType() == SPHERE_SHAPE_PROXYTYPE) continue;
    if (s->getShapeType() != CAPSULE_SHAPE_PROXYTYPE ||
        static_cast<const btCapsuleShape*>(s)->getUpAxis() != 1)
      return false;
    const btVector3 up = at.getBasis().getColumn(1);
    if (std::fabs(up.x()) > 1e-6f || std::fabs(up.z()) > 1e-6f) return false;
  }
  return n > 0;
}

// How far what such a body occupies moves from pose a to pose b: its origin's move, and for the
// part of the turn that is not about its up axis, the chord at its farthest corner. Past a
// small part, the corners' bound is as good.
float turnAboutUpBound(const btTransform& a, const btTransform& b, const btVector3& lo,
                       const btVector3& hi) {
  const btQuaternion turn = a.getRotation().inverse() * b.getRotation();
  const btScalar off = btSqrt(turn.x() * turn.x() + turn.z() * turn.z());
  if (off > btScalar(1e-3)) return boxMoveBound(a, b, lo, hi);
  btVector3 far = lo.absolute();
  far.setMax(hi.absolute());
  const btScalar d = (b.getOrigin() - a.getOrigin()).length() + 2 * off * far.length();
  const float bound = float(d) * 1.0001f + 1e-5f;
  return bound < 1e6f ? bound : 1e6f;
}

}  // namespace

void PhysicsWorld::listNear(Collider& t, bool current) {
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
  // The answers of those still near hold (how long each holds goes by the two's travel alone)
  // unless one of the two has changed since the list was made.
  auto& old = tp.oldNear;
  old.clear();
  old.swap(near);
  near.clear();
  const uint64_t oldEpoch = t.nearEpoch_;
  const bool same = current || oldEpoch == shapeEpoch_;
  if (t.changedEpoch_ > oldEpoch) old.clear();
  t.nearEpoch_ = shapeEpoch_;
  t.nearListEpoch_ = listEpoch_;
  t.nearMotion_ = motion_;
  t.nearTravelled_ = t.travelled_;
  t.nearHeap_ = false;
  btVector3 lo, hi;
  t.shape_->getAabb(to->getWorldTransform(), lo, hi);
  const btVector3 margin(kNearMargin, kNearMargin, kNearMargin);
  lo -= margin;
  hi += margin;
  t.nearLo_ = fromBt(lo);
  t.nearHi_ = fromBt(hi);
  tp.candidates.clear();
  bt_->broadphase.aabbTest(lo, hi, candidates);
  for (const btBroadphaseProxy* p : tp.candidates) {
    // Who meets whom, as Bullet's pair cache would have it.
    if (!(group & p->m_collisionFilterMask) || !(p->m_collisionFilterGroup & mask)) continue;
    const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    if (isIgnored(o)) continue;
    if (Collider* oc = colliderOfObject(o)) {
      if (oc->shape_) near.push_back({oc, &oc->travelled_, kNever, false, oc->moverSlot_ < 0});
    } else if (Body* b = bodyOfObject(o)) {
      int count = b->compound_->getNumChildShapes();
      for (int i = 0; i < count && i < int(b->colliders_.size()); ++i)
        near.push_back({b->colliders_[size_t(i)], &b->travelled_, kNever, false, false});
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
    near.push_back({oc, &oc->travelled_, kNever, false, oc->moverSlot_ < 0});
  }
  t.nearStill_ = uint32_t(
      std::count_if(near.begin(), near.end(), [](const Collider::Near& n) { return n.still; }));
  if (same && !old.empty()) {
    const uint64_t listed = nextMark_ += 2;
    for (size_t i = 0; i < old.size(); ++i) {
      old[i].other->mark_ = listed;
      old[i].other->markIndex_ = uint32_t(i);
    }
    for (Collider::Near& n : near)
      if (n.other->mark_ == listed) n.until = old[n.other->markIndex_].until;
  } else if (!old.empty()) {
    // Some of the old list may have gone, so it is only looked up by address: a collider at
    // one of its addresses that has not changed since is the one that was there.
    auto byAddress = [](const Collider::Near& x, const Collider::Near& y) {
      return std::less<const Collider*>()(x.other, y.other);
    };
    std::sort(old.begin(), old.end(), byAddress);
    for (Collider::Near& n : near) {
      if (n.other->changedEpoch_ > oldEpoch) continue;
      auto it = std::lower_bound(old.begin(), old.end(), n, byAddress);
      if (it != old.end() && it->other == n.other) n.until = it->until;
    }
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

// Who may join a trigger sphere's list without it being made again: a collider that meets it
// (as listNear would have it) and stands in the box its list covers.
struct PhysicsWorld::SphereReach {
  SphereReach(const PhysicsWorld& w, const Collider& sphere)
      : t(sphere),
        to(sphere.object_.get()),
        ignored(w.bt_->dispatcher.ignored),
        group(sphere.sphereGroup_),
        mask(maskOf(sphere.sphereGroup_)) {
    // Inside the box by a little more, against rounding.
    constexpr float kPad = 0.05f;
    lo = toBt(sphere.nearLo_) - btVector3(kPad, kPad, kPad);
    hi = toBt(sphere.nearHi_) + btVector3(kPad, kPad, kPad);
  }
  // A Bullet object's pairs with the sphere, by its broadphase groups.
  bool meets(const btCollisionObject& o) const {
    const btBroadphaseProxy* p = o.getBroadphaseHandle();
    return p && (group & p->m_collisionFilterMask) && (p->m_collisionFilterGroup & mask);
  }
  // An own object: two trigger spheres meet by their groups, the lower id looking after the
  // pair.
  bool meetsOwn(const Collider& c) const {
    if (!c.sphereLeaf_) return meets(*c.object_);
    const int og = c.sphereGroup_;
    return c.id_ > t.id_ && (group & maskOf(og)) && (og & mask);
  }
  // Whether a shape where the object stands is in the box, and the pair is not ignored.
  bool reaches(const btCollisionObject& o, const btCollisionShape& shape) const {
    btVector3 olo, ohi;
    shape.getAabb(o.getWorldTransform(), olo, ohi);
    return TestAabbAgainstAabb2(lo, hi, olo, ohi) &&
           !(!ignored.empty() &&
             ignored.count(to < &o ? std::make_pair(to, &o) : std::make_pair(&o, to)));
  }

  const Collider& t;
  const btCollisionObject* to;
  const std::set<std::pair<const btCollisionObject*, const btCollisionObject*>>& ignored;
  int group, mask;
  btVector3 lo, hi;
};

void PhysicsWorld::dropGone(Collider& t) {
  auto& near = t.near_;
  if (gone_.empty()) return;
  const size_t was = near.size();
  std::erase_if(near, [&](const Collider::Near& n) {
    return std::binary_search(gone_.begin(), gone_.end(), static_cast<const Collider*>(n.other));
  });
  if (near.size() == was) return;
  t.nearHeap_ = false;
  t.nearStill_ = uint32_t(
      std::count_if(near.begin(), near.end(), [](const Collider::Near& n) { return n.still; }));
}

void PhysicsWorld::applyChanges(Collider& t) {
  auto& near = t.near_;
  dropGone(t);
  if (placed_.empty()) return;
  const SphereReach reach(*this, t);
  auto byId = [](const Collider::Touch& x, uint64_t id) { return x.id < id; };
  const uint64_t added = nextMark_ += 2;
  for (Collider* c : placed_) {
    if (c == &t || !c->shape_) continue;
    bool joins;
    const double* travelled;
    if (c->body_ && c->child_ >= 0) {
      Body* b = c->body_;
      joins = b->rigid_ && reach.meets(*b->rigid_) && reach.reaches(*b->rigid_, *b->compound_);
      travelled = &b->travelled_;
    } else {
      joins = c->object_ && reach.meetsOwn(*c) && reach.reaches(*c->object_, *c->shape_);
      travelled = &c->travelled_;
    }
    if (!joins) continue;
    // What it overlaps keeps its answer until tested.
    auto it = std::lower_bound(t.touches_.begin(), t.touches_.end(), c->id_, byId);
    const bool overlapping = it != t.touches_.end() && it->other == c;
    const bool still = !(c->body_ && c->child_ >= 0) && c->moverSlot_ < 0;
    near.push_back({c, travelled, kNever, overlapping, still});
    c->mark_ = added;
    t.nearHeap_ = false;
  }
  t.nearStill_ = uint32_t(
      std::count_if(near.begin(), near.end(), [](const Collider::Near& n) { return n.still; }));
  // What it overlapped that was placed again out of its reach has ended.
  for (const Collider::Touch& x : t.touches_)
    if (x.other->placedListed_ && x.other->mark_ != added) triggers_->ended.push_back(x);
}

void PhysicsWorld::listWhatCameNear(Collider& t) {
  const SphereReach reach(*this, t);
  auto& near = t.near_;
  auto& heap = t.nearDue_;
  const Collider::NearDue::Later dueLater;
  // A newcomer's answer is due at once.
  auto add = [&](Collider* oc, const double* travelled) {
    near.push_back({oc, travelled, kNever, false, false});
    if (!t.nearHeap_) return;
    heap.push_back({kNever, uint32_t(near.size() - 1)});
    std::push_heap(heap.begin(), heap.end(), dueLater);
  };
  const uint64_t listed = nextMark_ += 2;
  for (const Collider::Near& n : near) n.other->mark_ = listed;
  for (Collider* c : movers_)
    if (c != &t && c->mark_ != listed && c->shape_ && c->object_ && reach.meetsOwn(*c) &&
        reach.reaches(*c->object_, *c->shape_))
      add(c, &c->travelled_);
  for (Body* b : bodies_) {
    const int count = b->compound_ ? b->compound_->getNumChildShapes() : 0;
    if (count == 0 || b->colliders_.empty() || b->colliders_[0]->mark_ == listed) continue;
    if (!reach.meets(*b->rigid_) || !reach.reaches(*b->rigid_, *b->compound_)) continue;
    for (int i = 0; i < count && i < int(b->colliders_.size()); ++i)
      add(b->colliders_[size_t(i)], &b->travelled_);
  }
}

void PhysicsWorld::findTriggerPairs() {
  TriggerPairs& tp = *triggers_;
  // How far everything moved since the last pass: own objects were counted as they moved,
  // bodies are looked at here.
  double most = movedSincePass_;
  movedSincePass_ = 0;
  ++pass_;
  for (Body* b : bodies_) {
    const btTransform& w = b->rigid_->getWorldTransform();
    Vec3 o = fromBt(w.getOrigin());
    Quat q = fromBt(w.getRotation());
    if (b->passSeen_) {
      // By the corners of its parts' bounds: a body turning on the spot hardly moves. One
      // round about its up axis (a walker's upright capsule) that turns about that axis
      // occupies what it did, moved with its origin.
      const btCompoundShape& shape = *b->compound_;
      btVector3 lo(0, 0, 0), hi(0, 0, 0);
      if (shape.getNumChildShapes() > 0) shape.getAabb(btTransform::getIdentity(), lo, hi);
      const btTransform was = pose(b->passOrigin_, b->passRotation_);
      float d =
          roundAboutUp(shape) ? turnAboutUpBound(was, w, lo, hi) : boxMoveBound(was, w, lo, hi);
      b->travelled_ += d;
      most = std::max(most, double(d));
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
  // Orders a sphere's candidates as a heap with the first due on top.
  const Collider::NearDue::Later dueLater;
  const bool recheckStill = stillMoved_;
  stillMoved_ = false;
  // What left is looked up by address.
  const bool changes = !gone_.empty() || !placed_.empty();
  if (gone_.size() + placed_.size() > kManyChanges) ++listEpoch_;
  std::sort(gone_.begin(), gone_.end());
  size_t kept = 0;
  for (size_t k = 0; k < spheres_.size(); ++k) {
    Collider* t = spheres_[k];
    const btCollisionObject* to = t->object_.get();
    auto& began = tp.began;
    auto& ended = tp.ended;
    began.clear();
    ended.clear();
    if (t->sphereLeaf_) {
      // The list holds while nothing it left out can have come within its margin: the sphere's
      // own travel since and the most anything else may have moved. When the second has used
      // up the margin, what came near joins the list and it holds for the same again: only its
      // own travel makes it again.
      const double own = t->travelled_ - t->nearTravelled_;
      const bool valid = t->nearListEpoch_ == listEpoch_ && t->changedEpoch_ <= t->nearEpoch_;
      const bool spent = !(own + (motion_ - t->nearMotion_) < kNearMargin);
      if (!valid || (spent && own >= kNearMargin / 2)) {
        // A list kept up to date hands its answers on by a walk.
        if (valid) dropGone(*t);
        listNear(*t, valid);
      } else {
        if (changes) applyChanges(*t);
        if (spent) {
          listWhatCameNear(*t);
          t->nearMotion_ = motion_;
        }
      }
      if (recheckStill && t->nearStill_ > 0)
        for (Collider::Near& n : t->near_)
          if (n.still && n.other->moverSlot_ >= 0) {
            // It moves now: its answer is due by the world's motion too.
            n.still = false;
            --t->nearStill_;
            t->nearHeap_ = false;
          }
      const btTransform& tpose = to->getWorldTransform();
      const double tt = t->travelled_;
      auto test = [&](Collider::Near& n, double travel) {
        Collider* oc = n.other;
        float slack = 0;
        bool overlaps;
        if (oc->body_ && oc->child_ >= 0) {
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
      };
      auto& near = t->near_;
      if (to->isActive() && size_t(t->nearPops_) * kHeapShare <= near.size()) {
        // Only the candidates due come off the heaps; each goes back with its next due. The
        // heap of those that move goes by the sphere's travel and the world's motion, the heap
        // of those that stand still by the sphere's travel alone.
        const double reach = tt + motion_;
        auto& heap = t->nearDue_;
        auto& still = t->nearStillDue_;
        if (!t->nearHeap_) {
          heap.clear();
          still.clear();
          for (size_t i = 0; i < near.size(); ++i) {
            const Collider::Near& n = near[i];
            const double left = n.until - (tt + *n.travelled) - kDueEarly;
            if (n.still)
              still.push_back({n.until == kNever ? kNever : tt + left, uint32_t(i)});
            else
              heap.push_back({n.until == kNever ? kNever : reach + left, uint32_t(i)});
          }
          std::make_heap(heap.begin(), heap.end(), dueLater);
          std::make_heap(still.begin(), still.end(), dueLater);
          t->nearHeap_ = true;
        }
        auto serve = [&](std::vector<Collider::NearDue>& h, double clock) {
          Collider::NearDue* first = h.data();
          size_t end = h.size();
          while (end > 0 && first[0].due <= clock) std::pop_heap(first, first + end--, dueLater);
          for (size_t i = end; i < h.size(); ++i) {
            Collider::Near& n = near[first[i].index];
            const double travel = tt + *n.travelled;
            if (travel > n.until) test(n, travel);
            first[i].due = clock + (n.until - travel) - kDueEarly;
            std::push_heap(first, first + i + 1, dueLater);
          }
          return h.size() - end;
        };
        t->nearPops_ = uint32_t(serve(heap, reach) + serve(still, tt));
      } else if (to->isActive()) {
        // Many due at once: a walk over them all is cheaper.
        t->nearHeap_ = false;
        uint32_t due = 0;
        for (Collider::Near& n : near) {
          const double travel = tt + *n.travelled;
          if (travel > n.until) test(n, travel), ++due;
        }
        t->nearPops_ = due;
      } else {
        t->nearHeap_ = false;
        btVector3 tlo, thi;
        t->shape_->getAabb(tpose, tlo, thi);
        for (Collider::Near& n : near) {
          Collider* oc = n.other;
          const btCollisionObject* o =
              oc->body_ && oc->child_ >= 0 ? oc->body_->rigid_.get() : oc->object_.get();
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
          const double travel = tt + *n.travelled;
          if (travel > n.until) test(n, travel);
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
  passEpoch_ = shapeEpoch_;
  for (Collider* c : placed_) c->placedListed_ = false;
  placed_.clear();
  gone_.clear();
}

}  // namespace kostka
