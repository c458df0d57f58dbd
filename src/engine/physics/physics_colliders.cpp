// Colliders joining, leaving and following their transforms, alone or as parts of a body.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/physics_internal.h"
#include "engine/scene_builder.h"

namespace kostka {

// ---------------------------------------------------------------- colliders

void PhysicsWorld::addCollider(Collider& c) {
  if (c.inWorld()) return;
  // Zero means no id yet. An id is kept when the collider leaves and joins again, so orders based
  // on it stay the same.
  if (c.id_ == 0) c.id_ = nextColliderId_++;
  c.slot_ = int(colliders_.size());
  colliders_.push_back(&c);
  // From here on a change of the transform reaches colliderMoved with this pointer, until
  // forgetMove ends the listening.
  c.transform().listen(&PhysicsWorld::colliderMoved, &c);
  placeCollider(c);
}

void PhysicsWorld::colliderMoved(void* collider) {
  auto& c = *static_cast<Collider*>(collider);
  // Queued once however often it moves; the stored index also lets forgetMove take it out without
  // a search.
  if (c.movedSlot_ >= 0) return;
  c.movedSlot_ = int(c.physics_->moved_.size());
  c.physics_->moved_.push_back(&c);
}

void PhysicsWorld::forgetMove(Collider& c) {
  c.transform().unlisten(&c);
  if (c.movedSlot_ < 0) return;
  size_t slot = size_t(c.movedSlot_);
  // The last entry fills the gap. If c is the last, it is assigned to itself, so its own index
  // must be cleared at the end.
  moved_[slot] = moved_.back();
  moved_[slot]->movedSlot_ = int(slot);
  moved_.pop_back();
  c.movedSlot_ = -1;
}

void PhysicsWorld::forgetMover(const Collider& c) {
  if (c.moverSlot_ < 0) return;
  size_t slot = size_t(c.moverSlot_);
  movers_[slot] = movers_.back();
  movers_[slot]->moverSlot_ = int(slot);
  movers_.pop_back();
  c.moverSlot_ = -1;
}

void PhysicsWorld::removeCollider(Collider& c, bool keepPairs) {
  if (!c.inWorld()) return;
  unplace(c);
  // Released only after unplace, since the Bullet object or the body's compound points to this
  // shape until then.
  c.shape_.reset();
  if (!keepPairs) forgetPairs(c);
  // A trigger sphere that still has overlaps stays listed, which can happen when the caller keeps
  // the pairs.
  if (c.sphereListed_ && c.touches_.empty()) {
    c.sphereListed_ = false;
    std::erase(spheres_, &c);
  }
  forgetMove(c);
  forgetMover(c);
  if (c.placedListed_) {
    c.placedListed_ = false;
    std::erase(placed_, &c);
  }
  size_t slot = size_t(c.slot_);
  colliders_[slot] = colliders_.back();
  colliders_[slot]->slot_ = int(slot);
  colliders_.pop_back();
  c.slot_ = -1;
  if (!ignored_.empty()) ignoredDirty_ = true;
}

void PhysicsWorld::notePlaced(Collider& c) {
  if (c.placedListed_) return;
  c.placedListed_ = true;
  placed_.push_back(&c);
}

void PhysicsWorld::unplace(Collider& c) {
  c.changedEpoch_ = ++shapeEpoch_;
  gone_.push_back(&c);
  // A trigger below a body has body_ set but is no child of the compound, so it goes on to the
  // branches for colliders with their own object.
  if (c.body_ && c.child_ >= 0) detachChild(c);
  if (c.sphereLeaf_) {
    bt_->spheres.remove(c.sphereLeaf_);
    c.sphereLeaf_ = nullptr;
  } else if (c.object_) {
    removeObject(*c.object_);
  }
  c.object_.reset();
  c.body_ = nullptr;
}

// Places the collider from scratch: the old object or compound child goes, a shape is made for the
// current scale, and it then joins the nearest body or gets an object of its own. Also used when
// the body above it changes.
void PhysicsWorld::placeCollider(Collider& c) {
  unplace(c);
  c.shape_.reset();
  // A mirrored scale of (-2, 1, 1) gives a shape scaled by (2, 1, 1).
  c.scale_ = absVec(c.transform().lossyScale());
  c.version_ = c.transform().version();
  c.shape_ = c.makeShape(c.scale_, c.info_);
  // The collider stays in the list without a shape, and syncCollider tries again when its
  // transform next changes.
  if (!c.shape_) return;
  // Turning a sphere about its centre moves nothing, so with an extent of 0 moveBound counts only
  // the move of its origin.
  c.extent_ = c.shape_->getShapeType() == SPHERE_SHAPE_PROXYTYPE ? 0.0f : reachOf(*c.shape_);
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
    // Set before the object is made, because groupOf reads it to tell a moving trigger from a
    // static one.
    c.body_ = b;
    makeOwnObject(c);
  }
  if (!ignored_.empty()) ignoredDirty_ = true;
}

// Searches from the collider's own object up through its parents, so the closest body wins; null
// means the collider stands alone.
Body* PhysicsWorld::nearestBody(Collider& c) const {
  if (bodyObjects_.empty()) return nullptr;
  for (Transform* t = &c.transform(); t; t = t->parent()) {
    auto it = bodyObjects_.find(&t->gameObject());
    if (it == bodyObjects_.end()) continue;
    if (it->second.count == 1) return it->second.body;
    // Several on one object: the first of them.
    for (auto& comp : t->gameObject().components())
      if (auto* b = dynamic_cast<Body*>(comp.get()))
        if (b->slot_ >= 0 && b->physics_ == this) return b;
  }
  return nullptr;
}

void PhysicsWorld::attachChild(Collider& c, Body& b) {
  // The child's pose is relative to the body: unrotated, with the body at x = 5 and the collider
  // at x = 7, the child sits at x = 2.
  btTransform rel = bodyPose(b).inverse() * colliderPose(c);
  c.changedEpoch_ = ++shapeEpoch_;
  b.compound_->addChildShape(rel, c.shape_.get());
  c.body_ = &b;
  // Bullet appends the new child, so the list's size before the push is its index. The two lists
  // must stay in step, as colliderAt finds a collider by the child index of a contact.
  c.child_ = int(b.colliders_.size());
  b.colliders_.push_back(&c);
  notePlaced(c);
  b.apply();
  bt_->world.updateSingleAabb(b.rigid_.get());
}

void PhysicsWorld::detachChild(Collider& c) {
  c.changedEpoch_ = ++shapeEpoch_;
  gone_.push_back(&c);
  Body& b = *c.body_;
  int i = c.child_;
  // Bullet moves the last child into the freed place; the list follows.
  b.compound_->removeChildShapeByIndex(i);
  Collider* last = b.colliders_.back();
  b.colliders_[size_t(i)] = last;
  // With four children, removing child 1 turns child 3 into child 1. If c is the last child
  // itself, this sets its old index again, so the -1 below has to come afterwards.
  last->child_ = i;
  b.colliders_.pop_back();
  c.child_ = -1;
  c.body_ = nullptr;
  b.apply();
  if (b.rigid_) bt_->world.updateSingleAabb(b.rigid_.get());
}

// The order of the tests matters: a capsule counts as kinematic even if it is also marked as a
// trigger.
int PhysicsWorld::groupOf(const Collider& c) const {
  if (c.capsule_) return kKinematic;
  if (c.trigger_) return c.body_ ? kMovingTrigger : kStaticTrigger;
  if (c.body_ && c.child_ >= 0) return c.body_->isKinematic() ? kKinematic : kDynamic;
  return kStaticSolid;
}

// Colliders attached to one body all give that body's object; null means the collider is not
// placed.
const btCollisionObject* PhysicsWorld::objectOf(const Collider& c) const {
  if (c.body_ && c.child_ >= 0) return c.body_->rigid_.get();
  return c.object_.get();
}

void PhysicsWorld::makeOwnObject(Collider& c) {
  c.changedEpoch_ = ++shapeEpoch_;
  auto o = std::make_unique<btCollisionObject>();
  o->setCollisionShape(c.shape_.get());
  btTransform p = colliderPose(c);
  // Character capsules stay upright whatever the rotation of their transform.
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
  if (sphere) {
    // Kept on the collider, since a sphere in the separate tree has no broadphase proxy to hold
    // its group.
    c.sphereGroup_ = group;
    c.sphereLeaf_ = bt_->spheres.insert(sphereVolume(*o), o.get());
    if (!c.sphereListed_) {
      c.sphereListed_ = true;
      spheres_.push_back(&c);
    }
  } else if (isStatic) {
    // Only in the broadphase: Bullet's per-step walks over its objects (bounds, kinematic
    // state, islands) have nothing to do for what never moves by itself.
    btVector3 lo, hi;
    c.shape_->getAabb(o->getWorldTransform(), lo, hi);
    o->setBroadphaseHandle(bt_->broadphase.createProxy(lo, hi, c.shape_->getShapeType(), o.get(),
                                                       group, maskOf(group), &bt_->dispatcher));
  } else {
    bt_->world.addCollisionObject(o.get(), group, maskOf(group));
  }
  c.object_ = std::move(o);
  notePlaced(c);
}

void PhysicsWorld::moveObject(const Collider& c, const btTransform& p) {
  // Only where it stands at the trigger pass is tested, so its travel since the last pass is
  // bounded by its move from where it stood then, however many moves came between (a
  // character capsule's probes go out and back).
  if (c.movePass_ != pass_) {
    c.movePass_ = pass_;
    c.passStart_ = c.travelled_;
    // Read before the new pose is set at the end, while the object still stands where the last
    // pass saw it.
    const btTransform& was = c.object_->getWorldTransform();
    c.passOrigin_ = fromBt(was.getOrigin());
    c.passRotation_ = fromBt(was.getRotation());
  }
  // What joined or changed since the last pass is listed afresh by every sphere at the next.
  // Otherwise the lists that took it for one that stands still are told at the next pass.
  if (c.moverSlot_ < 0 && c.changedEpoch_ <= passEpoch_) {
    c.moverSlot_ = int(movers_.size());
    movers_.push_back(const_cast<Collider*>(&c));
    stillMoved_ = true;
  }
  // Measured from the pass's start rather than summed: with passStart_ at 10, a probe 3 out and
  // back gives 13 and then 10 again, not 16.
  c.travelled_ = c.passStart_ + moveBound(pose(c.passOrigin_, c.passRotation_), p, c.extent_);
  movedSincePass_ = std::max(movedSincePass_, c.travelled_ - c.passStart_);
  c.object_->setWorldTransform(p);
}

void PhysicsWorld::removeObject(btCollisionObject& o) {
  // Objects added to the world have an array index; static ones have only a proxy, whose pairs
  // must go before it is destroyed or the cache would point to freed memory.
  if (o.getWorldArrayIndex() >= 0) {
    bt_->world.removeCollisionObject(&o);
  } else if (btBroadphaseProxy* p = o.getBroadphaseHandle()) {
    bt_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(p, &bt_->dispatcher);
    bt_->broadphase.destroyProxy(p, &bt_->dispatcher);
    o.setBroadphaseHandle(nullptr);
  }
}

void PhysicsWorld::syncCollider(Collider& c) {
  Transform& t = c.transform();
  if (t.version() == c.version_) return;
  c.version_ = t.version();
  Vec3 s = absVec(t.lossyScale());
  Body* want = c.capsule_ ? nullptr : nearestBody(c);
  bool attached = c.body_ && c.child_ >= 0;
  bool shouldAttach = want && !c.trigger_;
  // A new scale, a missing shape, another body or a change between attached and separate needs a
  // full placement; below this, only the pose can differ.
  if (!(s == c.scale_) || !c.shape_ || want != c.body_ || attached != shouldAttach) {
    placeCollider(c);
    return;
  }
  if (attached) {
    btTransform rel = bodyPose(*c.body_).inverse() * colliderPose(c);
    // When body and collider move together the relative pose stays the same, so a moving body does
    // not cause its compound to be updated for each part.
    if (!sameTransform(rel, c.body_->compound_->getChildTransform(c.child_))) {
      c.changedEpoch_ = ++shapeEpoch_;
      gone_.push_back(&c);
      notePlaced(c);
      c.body_->compound_->updateChildTransform(c.child_, rel, true);
      bt_->world.updateSingleAabb(c.body_->rigid_.get());
    }
    return;
  }
  if (c.object_) {
    btTransform p = colliderPose(c);
    if (c.capsule_) p.setRotation(btQuaternion::getIdentity());
    moveObject(c, p);
    if (c.sphereLeaf_) {
      btDbvtVolume v = sphereVolume(*c.object_);
      // The leaf's bounds are widened by the margin when it is moved, so small moves that stay
      // inside them leave the tree alone.
      bt_->spheres.update(c.sphereLeaf_, v, kSphereLeafMargin);
    } else {
      bt_->world.updateSingleAabb(c.object_.get());
    }
  }
}

void PhysicsWorld::syncTransforms() {
  // Bodies go first, so a collider that shifts within a dynamic body refreshes its bounds at the
  // body's new pose.
  for (Body* b : bodies_) syncBody(*b);
  if (moved_.empty()) return;
  // In the order of the collider list, as when every collider was looked at.
  std::vector<Collider*> list;
  // With 100 colliders the walk is chosen from 13 moved ones on, as 13 * 8 = 104.
  if (moved_.size() * 8 > colliders_.size()) {
    // Many of them moved: a walk over the list gives them in its order without a sort.
    list.reserve(moved_.size());
    for (Collider* c : colliders_)
      if (c->movedSlot_ >= 0) list.push_back(c);
  }
  // Equal sizes mean the walk found them all. If it was skipped, the list is empty and the queue
  // itself is taken and sorted by slot.
  if (list.size() == moved_.size()) {
    moved_.clear();
  } else {
    list.clear();
    list.swap(moved_);
    std::sort(list.begin(), list.end(),
              [](Collider* x, Collider* y) { return x->slot_ < y->slot_; });
  }
  // All marks are cleared before the first sync, while moved_ is empty. A move reported during
  // syncing is then queued for the next call, and forgetMove cannot use an index into the old
  // queue.
  for (Collider* c : list) c->movedSlot_ = -1;
  for (Collider* c : list) syncCollider(*c);
  list.clear();
  if (moved_.empty()) moved_.swap(list);  // keeps the room
}

}  // namespace kostka
