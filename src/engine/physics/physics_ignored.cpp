// Pairs of colliders that never collide: kept by reference, handed to Bullet's dispatcher as
// object pairs, and their existing contacts ended quietly.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"

namespace kostka {

// ---------------------------------------------------------------- ignored pairs

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  // The order of the two colliders does not matter, so ignoring (a, b) can be undone with (b, a).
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
  // During a step the dispatcher's set is left alone and only the dirty mark is set.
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
  ++shapeEpoch_;
  ++listEpoch_;
  // Pairs with a collider that no longer exists are dropped first, because the loop below
  // dereferences both references.
  ignored_.erase(std::remove_if(ignored_.begin(), ignored_.end(),
                                [](auto& p) { return !p.first || !p.second; }),
                 ignored_.end());
  auto& set = bt_->dispatcher.ignored;
  set.clear();
  for (auto& [ra, rb] : ignored_) {
    const btCollisionObject* oa = objectOf(*ra);
    const btCollisionObject* ob = objectOf(*rb);
    // Skips colliders that are not placed, and two parts of one body, which share a single object
    // and cannot collide with each other.
    if (!oa || !ob || oa == ob) continue;
    // The lower address comes first, so one entry serves both orders; the lookups further down
    // must order their pairs in the same way.
    set.insert(oa < ob ? std::make_pair(oa, ob) : std::make_pair(ob, oa));
  }
  if (set.empty()) return;
  // Contacts that exist already end now, quietly, as if the pair had never met.
  auto* cache = bt_->broadphase.getOverlappingPairCache();
  for (auto& [oa, ob] : set) {
    // Trigger spheres live in their own tree and have no proxy; their overlaps are ended by the
    // last loop.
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
                       // Without an object there is nothing to look up in the set, so the pair is
                       // kept.
                       if (!oa || !ob) return false;
                       if (!set.count(oa < ob ? std::make_pair(oa, ob) : std::make_pair(ob, oa)))
                         return false;
                       // A pair is counted on both of its colliders, so both counts go down with
                       // it; otherwise they would still seem to be touching something.
                       p.a->pairs_--;
                       p.b->pairs_--;
                       return true;
                     }),
      pairs_.end());
  for (Collider* x : spheres_) {
    if (x->touches_.empty()) continue;
    const btCollisionObject* ox = objectOf(*x);
    // Touches are stored on the sphere, apart from pairs_, so they need their own pass;
    // dropTouches lowers the counts on both sides.
    dropTouches(*x, [&](const Collider::Touch& t) {
      const btCollisionObject* ot = objectOf(*t.other);
      return ox && ot && set.count(ox < ot ? std::make_pair(ox, ot) : std::make_pair(ot, ox));
    });
  }
}

}  // namespace kostka
