// Trigger spheres, tested by the physics world itself rather than through Bullet's pair cache,
// where each of their many pairs would get a contact manifold.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"

namespace kostka {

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
  size_t kept = 0;
  for (size_t k = 0; k < spheres_.size(); ++k) {
    Collider* t = spheres_[k];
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
      // No longer a trigger sphere in the world, and whatever it overlapped has ended.
      t->sphereListed_ = false;
      continue;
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
    spheres_[kept++] = t;
  }
  spheres_.resize(kept);
}

}  // namespace kostka
