// Contact and trigger pairs: what began and ended in a step, delivered to both sides in the
// order of the pairs' ids, and pairs forgotten when a collider leaves.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/character_capsule.h"
#include "engine/physics/physics_internal.h"

namespace kostka {

// Turns the contact manifolds Bullet holds after a step into began and ended events and hands them
// to the components on both sides. collectPairs builds a sorted list of the pairs touching now,
// merges it with the list of the step before and fills events_; deliver runs after it and empties
// events_ into the handlers. Both colliders of a pair count it in their own pairs_, and
// forgetPairs uses that count to stop early. The world's list holds plain pointers, so a collider
// has to be forgotten before it is destroyed.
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
    // The search stops at the first point close enough, so c0 and c1 still name that point's
    // colliders after the loop.
    for (int j = 0; j < np && !hit; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      c0 = colliderAt(o0, p.m_index0);
      c1 = colliderAt(o1, p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool trigger = (c0->trigger_ && !c0->capsule_) || (c1->trigger_ && !c1->capsule_);
      // Bullet also keeps points whose surfaces are slightly apart, so a manifold with points is
      // not yet a touch. Between solid colliders a gap of 0.008 counts and one of 0.02 does not.
      if (p.getDistance() <= (trigger ? kTriggerDistance : kContactDistance)) hit = &p;
    }
    if (!hit) continue;
    // With ids 7 for c0 and 3 for c1, a becomes 3 and b becomes 7. Bullet's normal then points
    // from a to b, so it is negated to keep the rule that it runs from b towards a.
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
  // Both std::unique and the merge below need this order; several manifolds of one pair end up
  // side by side and collapse into one entry.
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
  // Walks both sorted lists at once. With (1,2), (3,4) before and (1,2), (2,5) now, (1,2) is in
  // both and raises nothing, (2,5) began and (3,4) ended.
  while (i < pairs_.size() || j < now.size()) {
    if (j == now.size() || (i < pairs_.size() && less(pairs_[i], now[j]))) {
      event(pairs_[i++], false);
    } else if (i == pairs_.size() || less(now[j], pairs_[i])) {
      event(now[j++], true);
    } else {
      ++i, ++j;
    }
  }
  // The counts also cover the touches of triggers, so they are adjusted by the old and new lists
  // and not reset.
  for (const Pair& p : pairs_) p.a->pairs_--, p.b->pairs_--;
  for (const Pair& p : now) p.a->pairs_++, p.b->pairs_++;
  pairs_ = std::move(now);

  // Trigger events of this step join in, everything in the order of the pairs' ids.
  auto& te = triggers_->events;
  // The merge has already left events_ in id order, so without trigger events there is nothing to
  // sort.
  if (te.empty()) return;
  events_.insert(events_.end(), te.begin(), te.end());
  te.clear();
  std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
    uint64_t xa = x.a.get()->id_, ya = y.a.get()->id_;
    return xa != ya ? xa < ya : x.b.get()->id_ < y.b.get()->id_;
  });
}

namespace {

// A collider on a body moves with it and a character capsule reports its own velocity; anything
// else counts as standing still.
Vec3 velocityOf(const Collider& c) {
  if (c.body()) return c.body()->velocity();
  if (auto* cap = dynamic_cast<const CharacterCapsule*>(&c)) return cap->velocity();
  return {};
}

template <class Fn>
void notifyObject(GameObject& o, Fn fn) {
  // The components as they were before the first handler ran (a handler may add or remove
  // some), kept on the stack for the usual handful.
  const auto& all = o.components();
  Component* few[16];
  std::vector<Component*> many;
  Component** list = few;
  if (all.size() > std::size(few)) {
    many.resize(all.size());
    list = many.data();
  }
  const size_t n = all.size();
  for (size_t i = 0; i < n; ++i) list[i] = all[i].get();
  for (size_t i = 0; i < n; ++i)
    if (list[i]->isActiveAndEnabled()) fn(*list[i]);
}

// The collider's object and, when the collider sits below its body, the body's object.
template <class Fn>
void notify(Collider& c, Fn fn) {
  notifyObject(c.gameObject(), fn);
  // Comparing the objects keeps a collider that sits on its body's own object from being told
  // twice.
  if (c.body() && &c.body()->gameObject() != &c.gameObject())
    notifyObject(c.body()->gameObject(), fn);
}

}  // namespace

void PhysicsWorld::deliver() {
  // Handlers may call back into this world, so the loop walks a list of its own.
  auto events = std::move(events_);
  events_.clear();
  for (const Event& e : events) {
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    // An earlier handler may have destroyed or removed either collider; the event is then dropped
    // for both sides.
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
    // Both velocities are read before any handler can change them. If a moves at 3 along x and b
    // at 1, a is told 2 and b is told -2.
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

// Removes c from its own touches, from those of the colliders in spheres_ and from pairs_,
// lowering the count on both sides each time. No ended event is raised.
void PhysicsWorld::forgetPairs(Collider& c) {
  if (c.pairs_ == 0) return;
  for (const Collider::Touch& t : c.touches_) c.pairs_--, t.other->pairs_--;
  c.touches_.clear();
  for (Collider* x : spheres_) {
    // A count of zero means no remaining sphere can hold c, so the search ends early.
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

}  // namespace kostka
