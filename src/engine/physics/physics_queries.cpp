// Ray casts (a walk over the broadphase tree, nearest first), overlap queries and the static
// geometry the navigation mesh is built from.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"

namespace kostka {

// ---------------------------------------------------------------- queries

bool PhysicsWorld::passes(const Collider& c, const Filter& f) const {
  // The range test comes before the shift because shifting a 32-bit mask by a negative count or by
  // 32 and more is undefined. A layer outside 0 to 31 therefore matches no mask.
  int layer = c.gameObject().layer;
  if (layer < 0 || layer > 31 || !((f.layers >> layer) & 1u)) return false;
  // A collider with `capsule_` set passes even when it is a trigger and the filter leaves triggers
  // out.
  if (c.trigger_ && !c.capsule_ && !f.hitTriggers) return false;
  // The null test matters: colliders without a body also hold a null `body_` and would otherwise
  // all be dropped when nothing is excluded.
  if (f.excludeBody && c.body_ == f.excludeBody) return false;
  return true;
}

// Walks up to three bounding-volume trees with an explicit stack and tests the shapes in the
// leaves it reaches. With `all` unset, `best` shrinks with each closer hit and prunes the rest of
// the walk, and at most one hit is appended. With `all` set, the limit stays at `maxDistance` and
// every hit is kept. The final sort covers the whole of `out`, so callers pass it in empty.
void PhysicsWorld::castRay(Vec3 origin, Vec3 dir, float maxDistance, const Filter& f, bool all,
                           std::vector<RayHit>& out) {
  float len = dir.magnitude();
  // Written as negated comparisons so that NaN is rejected too. An infinite `maxDistance` is
  // accepted, a zero-length direction gives no hits.
  if (!(len > 1e-12f) || !(maxDistance >= 0)) return;
  bt_->broadphase.settle();  // the walk below reads the trees themselves
  Vec3 d = dir / len;
  btVector3 o = toBt(origin);
  // A large finite number stands for the inverse of zero: infinity times a zero offset would be
  // NaN and spoil the comparisons of the box test.
  btVector3 inv(d.x == 0 ? 1e30f : 1 / d.x, d.y == 0 ? 1e30f : 1 / d.y, d.z == 0 ? 1e30f : 1 / d.z);
  float best = maxDistance;
  RayHit bestHit;
  bool found = false;
  auto record = [&](Collider* c, float t, Vec3 n) {
    RayHit h{c, &c->gameObject(), c->body_, origin + d * t, n, t};
    if (all) {
      // Equal distances go to the lower collider id, so that the answer does not depend on the
      // order in which the trees are walked.
      out.push_back(h);
    } else if (!found || t < best || (t == best && c->id_ < bestHit.collider->id_)) {
      best = t;
      bestHit = h;
      found = true;
    }
  };
  // A leaf is either a collider with an object of its own or a body whose compound shape holds
  // several colliders. The second kind is tested part by part, so that the hit names the collider
  // and not just the body.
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
      // Part i of the compound belongs to `colliders_[i]`; the loop stops at the shorter of the
      // two.
      for (int i = 0; i < count && i < int(b->colliders_.size()); ++i) {
        Collider* child = b->colliders_[size_t(i)];
        if (!passes(*child, f)) continue;
        // Body pose times the part's local pose: an unrotated body at (10, 0, 0) with a part at
        // (0, 1, 0) puts the part at (10, 1, 0).
        btTransform ct = w * b->compound_->getChildTransform(i);
        // Read again for each part, since a hit on the part before may have lowered `best`.
        limit = all ? maxDistance : best;
        if (rayShape(child->info_, obj, b->compound_->getChildShape(i), ct, origin, d, limit, t, n))
          record(child, t, n);
      }
    }
  };
  // `t` is where the ray enters the node's box, a lower bound for any hit inside it.
  struct Entry {
    const btDbvtNode* node;
    float t;
  };
  // One stack serves every ray; a ray cast from inside another (a wheel's, during the step)
  // gets its own.
  thread_local std::vector<Entry> shared;
  std::vector<Entry> local;
  std::vector<Entry>& stack = rayDepth_ == 0 ? shared : local;
  // Must be matched by the decrement after the loops. A return added in between would leave the
  // depth raised, and later rays would stop using the shared stack.
  ++rayDepth_;
  // Bullet's two trees, then the trigger spheres' own.
  for (int s = 0; s < 3; ++s) {
    if (s == 2 && !f.hitTriggers) break;
    const btDbvtNode* root = s < 2 ? bt_->broadphase.m_sets[s].m_root : bt_->spheres.m_root;
    if (!root) continue;
    float t0;
    // `best` carries over between trees: after a hit at 4 in the first, a second tree whose root
    // is entered at 6 is skipped whole.
    if (!slab(root->volume.Mins(), root->volume.Maxs(), o, inv, all ? maxDistance : best, t0))
      continue;
    stack.clear();
    stack.push_back({root, t0});
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      float limit = all ? maxDistance : best;
      // `best` may have dropped since this entry was pushed: one pushed at 7 is discarded once a
      // hit at 5 is known. An entry at exactly the limit is still opened, as it may hold a tie
      // with a lower id.
      if (e.t > limit) continue;
      const btDbvtNode* node = e.node;
      if (node->isleaf()) {
        // The leaves differ in what they store: Bullet's hold a broadphase proxy that points to
        // the object, the sphere tree's hold the object itself. The casts from `void*` must match
        // the tree.
        leaf(s < 2 ? static_cast<const btCollisionObject*>(
                         static_cast<btBroadphaseProxy*>(node->data)->m_clientObject)
                   : static_cast<const btCollisionObject*>(node->data));
        continue;
      }
      float ta, tb;
      const btDbvtNode* ca = node->childs[0];
      const btDbvtNode* cb = node->childs[1];
      bool ha = slab(ca->volume.Mins(), ca->volume.Maxs(), o, inv, limit, ta);
      bool hb = slab(cb->volume.Mins(), cb->volume.Maxs(), o, inv, limit, tb);
      // The nearer child is searched first.
      if (ha && hb) {
        // The stack is last in, first out, so the nearer child is pushed last. With `ta` 2 and
        // `tb` 5, a hit at 3 inside `ca` lets `cb` be dropped unopened when it is popped.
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
    // The walk goes tree by tree and by box entry, which is not the order of the hits themselves.
    // Ids settle equal distances.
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
  // The second value leaves triggers out. Excluding by body covers every collider that moves with
  // it, including those on child objects.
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

// Works in two stages: the broadphase and the sphere tree give candidates by bounding box, then
// each is tested exactly, by a closed formula where the pair has one and by Bullet's contact test
// otherwise. The probe is a local object that is never added to the world, so the query leaves no
// trace there.
std::vector<Collider*> PhysicsWorld::overlap(btCollisionShape& shape, const btTransform& p,
                                             const Filter& f) {
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(p);
  probe.setUserIndex(kQueryObject);
  const bool isBox = shape.getShapeType() == BOX_SHAPE_PROXYTYPE;
  const bool isSphere = shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  // The outer size, margin included, so the formulas work on the box as asked for, whatever margin
  // was set on it.
  Vec3 half = isBox ? fromBt(static_cast<btBoxShape&>(shape).getHalfExtentsWithMargin()) : Vec3{};
  float radius = isSphere ? float(static_cast<btSphereShape&>(shape).getRadius()) : 0.0f;
  Vec3 center = fromBt(p.getOrigin());

  std::vector<Collider*> found;
  // Shapes with no exact test here go through Bullet.
  struct Exact : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      // Bullet can also report points where the shapes are still slightly apart, so a callback
      // alone is no proof of an overlap.
      if (cp.getDistance() <= kOverlapSlack) hit = true;
      return 0;
    }
  };
  // `child` is -1 for a collider with its own object, otherwise the index of the part in its body.
  auto test = [&](const Collider& c, const btTransform& pose, const btCollisionObject* obj,
                  int child) {
    const ColliderShape& s = c.info_;
    Vec3 pc = fromBt(pose.getOrigin());
    if (isBox && s.kind == ColliderShape::Box) return boxBox(p, half, pose, s.half);
    if (isBox && s.kind == ColliderShape::Sphere) return sphereBox(pc, s.radius, p, half);
    if (isSphere && s.kind == ColliderShape::Box) return sphereBox(center, radius, pose, s.half);
    if (isSphere && s.kind == ColliderShape::Sphere) {
      // Squares are compared to save a root. Radii 1 and 0.5 give a limit of 1.5001, so spheres
      // whose centres are 1.5 apart count as touching.
      float lim = radius + s.radius + kOverlapSlack;
      return (center - pc).sqrMagnitude() <= lim * lim;
    }
    if (isSphere && s.kind == ColliderShape::Capsule) {
      // Half of the capsule's inner segment, turned into world space; the ends are `pc - axis` and
      // `pc + axis`. The sphere overlaps when its centre is within both radii of that segment.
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
      // Testing the body's whole object would answer for all its parts at once and not tell which
      // one is touched.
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
  // Fills the same list as the broadphase callback, so both sources go through one loop below.
  SphereLeaves spheres(candidates.list);
  btVector3 lo, hi;
  shape.getAabb(p, lo, hi);
  bt_->broadphase.aabbTest(lo, hi, candidates);
  if (f.hitTriggers)
    bt_->spheres.collideTV(bt_->spheres.m_root, btDbvtVolume::FromMM(lo, hi), spheres);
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
  // Sorting by id also brings duplicates next to each other, which `std::unique` needs to remove
  // them.
  std::sort(found.begin(), found.end(), [](Collider* x, Collider* y) { return x->id_ < y->id_; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<Collider*> PhysicsWorld::overlapBox(Vec3 center, Vec3 halfExtents, Quat rotation,
                                                LayerMask mask, Triggers triggers) {
  // Negative half extents count as their size; a zero or NaN one gives an empty result.
  Vec3 h = absVec(halfExtents);
  if (!(h.x > 0 && h.y > 0 && h.z > 0)) return {};
  btBoxShape box(toBt(h));
  // The margin lies inside the box, so it must stay smaller than the thinnest side: half extents
  // (1, 1, 0.1) get 0.02, a box of (1, 1, 1) gets the full 0.04.
  box.setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.2f));
  return overlap(box, pose(center, rotation.normalized()),
                 Filter{resolve(mask), triggers == Triggers::Hit});
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, LayerMask mask,
                                                   Triggers triggers) {
  // Refuses NaN as well as zero and negative radii.
  if (!(radius > 0)) return {};
  btSphereShape sphere(radius);
  return overlap(sphere, pose(center, Quat{}), Filter{resolve(mask), triggers == Triggers::Hit});
}

// ---------------------------------------------------------------- navigation geometry

void PhysicsWorld::staticTriangles(std::vector<Vec3>& out) {
  // The loop below reads bodies, shapes and transforms directly, so pending moves have to be taken
  // in first. Triangles are appended; what `out` already holds stays.
  syncTransforms();
  // Appends 12 triangles, 36 vertices, for a box with centre `c`, rotation `q` and half extents
  // `h`. `n` reaches from the centre to a face, `u` and `v` span it.
  auto box = [&](Vec3 c, Quat q, Vec3 h) {
    for (int axis = 0; axis < 3; ++axis) {
      for (float s : {1.0f, -1.0f}) {
        Vec3 n, u, v;
        n[axis] = s * h[axis];
        u[(axis + 1) % 3] = h[(axis + 1) % 3];
        v[(axis + 2) % 3] = h[(axis + 2) % 3];
        // On the +x face u is y and v is z, and y × z points to +x. On the -x face the swap gives
        // z × y, which points to -x.
        if (s < 0) std::swap(u, v);  // keeps every face turned outwards
        Vec3 corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
        const int tri[6] = {0, 2, 3, 0, 1, 2};
        for (int k : tri) out.push_back(c + q * corners[k]);
      }
    }
  };
  for (Collider* c : colliders_) {
    // Whatever moves with a body, is a trigger, has `capsule_` set or has no shape is no fixed
    // ground.
    if (c->body_ || c->trigger_ || c->capsule_ || !c->shape_) continue;
    Transform& t = c->transform();
    Vec3 center = t.transformPoint(c->center_);
    Quat q = t.rotation();
    // Sizes are used as `info_` holds them, with no scale applied here; mesh vertices go through
    // the full transform instead.
    const ColliderShape& s = c->info_;
    switch (s.kind) {
      case ColliderShape::Box:
        box(center, q, s.half);
        break;
      case ColliderShape::Sphere:
        // A sphere is stood in for by the cube around it, which covers somewhat more than the
        // sphere itself.
        box(center, q, Vec3{s.radius, s.radius, s.radius});
        break;
      case ColliderShape::Capsule: {
        Vec3 h{s.radius, s.radius, s.radius};
        // The box around the capsule: radius 0.5 and half length 1 along y give half extents (0.5,
        // 1.5, 0.5).
        h[s.axis] += s.halfLength;
        box(center, q, h);
        break;
      }
      case ColliderShape::Mesh: {
        auto* m = dynamic_cast<MeshCollider*>(c);
        if (!m) break;
        const auto& vs = m->vertices();
        const auto& ts = m->triangles();
        // Adding 2 to `i`, rather than taking it from the unsigned size, keeps an empty list from
        // wrapping round. Leftover indices are dropped: 7 of them give two triangles.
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

}  // namespace kostka
