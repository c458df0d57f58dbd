// The broadphase: static proxies wait outside the trees until something looks, then join the
// fixed set together (see Broadphase in bullet_internal.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/physics/bullet_internal.h"

namespace kostka {

namespace {

constexpr int kStaticGroups = kStaticSolid | kStaticTrigger;
constexpr size_t kFewMoving = 64;
// Fewer waiting proxies than this (or than an eighth of the fixed set) are inserted one by one;
// more are built into one tree with the fixed set's leaves.
constexpr size_t kBuildFrom = 256;
constexpr size_t kFirstRebuild = 1024;

// Bullet's own stage lists (btDbvtBroadphase.cpp keeps these to itself).
void listAppend(btDbvtProxy* item, btDbvtProxy*& list) {
  item->links[0] = nullptr;
  item->links[1] = list;
  if (list) list->links[0] = item;
  list = item;
}

// Nodes are made and freed the way btDbvt makes and frees its own, so that the tree can free them.
btDbvtNode* newNode() {
  return new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
}

void takeLeaves(btDbvtNode* n, std::vector<btDbvtNode*>& leaves) {
  if (n->isleaf()) {
    leaves.push_back(n);
    return;
  }
  takeLeaves(n->childs[0], leaves);
  takeLeaves(n->childs[1], leaves);
  btAlignedFree(n);
}

// A leaf and the centre of its volume, worked out once for the build.
struct Centred {
  btVector3 centre;
  btDbvtNode* leaf;
};

// Top down, as btDbvt::optimizeTopDown splits (so that rays walk it as fast), on centres worked
// out once: each node's leaves are parted at the middle of their centres' span along the axis
// that parts them most evenly. Leaves of one row or column stay together.
btDbvtNode* build(Centred* first, Centred* last, btDbvtNode* parent) {
  if (last - first == 1) {
    first->leaf->parent = parent;
    return first->leaf;
  }
  btVector3 lo = first->leaf->volume.Mins(), hi = first->leaf->volume.Maxs();
  for (Centred* n = first + 1; n != last; ++n) {
    lo.setMin(n->leaf->volume.Mins());
    hi.setMax(n->leaf->volume.Maxs());
  }
  const btVector3 middle = (lo + hi) * btScalar(0.5);
  std::ptrdiff_t above[3] = {0, 0, 0};
  for (Centred* n = first; n != last; ++n)
    for (int axis = 0; axis < 3; ++axis) above[axis] += n->centre[axis] > middle[axis] ? 1 : 0;
  const std::ptrdiff_t count = last - first;
  int best = -1;
  std::ptrdiff_t bestImbalance = count;
  for (int axis = 0; axis < 3; ++axis) {
    if (above[axis] == 0 || above[axis] == count) continue;
    const std::ptrdiff_t imbalance = std::abs(count - 2 * above[axis]);
    if (imbalance < bestImbalance) {
      best = axis;
      bestImbalance = imbalance;
    }
  }
  // All centres at one point: any halves will do.
  Centred* mid = first + count / 2;
  if (best >= 0)
    mid = std::partition(first, last,
                         [&](const Centred& n) { return !(n.centre[best] > middle[best]); });
  btDbvtNode* node = newNode();
  node->parent = parent;
  node->childs[0] = build(first, mid, node);
  node->childs[1] = build(mid, last, node);
  Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
  return node;
}

btDbvtNode* buildTree(const std::vector<btDbvtNode*>& leaves) {
  std::vector<Centred> centred;
  centred.reserve(leaves.size());
  for (btDbvtNode* leaf : leaves) centred.push_back({leaf->volume.Center(), leaf});
  return build(centred.data(), centred.data() + centred.size(), nullptr);
}

}  // namespace

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                           int shapeType, void* userPtr, int group, int mask,
                                           btDispatcher* dispatcher) {
  const bool onlyMoving = (mask & kStaticGroups) == 0 && moving_.size() <= kFewMoving;
  if (onlyMoving && (group & ~kStaticGroups) == 0) {
    auto* p = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, group, mask);
    p->m_uniqueId = ++m_gid;
    p->leaf = nullptr;
    p->stage = STAGECOUNT;
    listAppend(p, m_stageRoots[STAGECOUNT]);
    // As the tree walk would find them: against each leaf's (possibly enlarged) volume.
    const btDbvtVolume v = btDbvtVolume::FromMM(aabbMin, aabbMax);
    for (btDbvtProxy* q : moving_)
      if (Intersect(q->leaf->volume, v)) {
        m_paircache->addOverlappingPair(q, p);
        ++m_newpairs;
      }
    waiting_.push_back(p);
    return p;
  }
  settle();
  const bool deferred = m_deferedcollide;
  if (onlyMoving) m_deferedcollide = true;
  auto* p = static_cast<btDbvtProxy*>(
      btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher));
  m_deferedcollide = deferred;
  if (onlyMoving && !deferred) {
    const btDbvtVolume v = btDbvtVolume::FromMM(aabbMin, aabbMax);
    for (btDbvtProxy* q : moving_)
      if (Intersect(q->leaf->volume, v)) {
        m_paircache->addOverlappingPair(q, p);
        ++m_newpairs;
      }
  }
  if (group & ~kStaticGroups) moving_.push_back(p);
  rebalanceWhenGrown();
  return p;
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  settle();
  if (proxy->m_collisionFilterGroup & ~kStaticGroups)
    std::erase(moving_, static_cast<btDbvtProxy*>(proxy));
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                         const btVector3& aabbMax, btDispatcher* dispatcher) {
  settle();
  btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                         btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                         const btVector3& aabbMax) {
  settle();
  btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                          btBroadphaseAabbCallback& callback) {
  settle();
  btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  settle();
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void Broadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
  for (const btDbvtProxy* p : waiting_) {
    aabbMin.setMin(p->m_aabbMin);
    aabbMax.setMax(p->m_aabbMax);
  }
}

void Broadphase::resetPool(btDispatcher* dispatcher) {
  settle();
  btDbvtBroadphase::resetPool(dispatcher);
}

void Broadphase::settle() {
  if (waiting_.empty()) return;
  btDbvt& fixed = m_sets[FIXED_SET];
  const size_t leaves = size_t(fixed.m_leaves) + waiting_.size();
  // Many at once are built with the rest; a few are inserted, and the set is built anew each
  // time it has doubled, so that blocks joining one by one do not make it deep and lopsided.
  const bool build = waiting_.size() >= std::max(kBuildFrom, size_t(fixed.m_leaves) / 8) ||
                     leaves >= std::max(kFirstRebuild, 2 * builtLeaves_);
  if (!build) {
    for (btDbvtProxy* p : waiting_)
      p->leaf = fixed.insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
    m_fixedleft = fixed.m_leaves;  // as Bullet does when proxies join the fixed set
    waiting_.clear();
    return;
  }
  std::vector<btDbvtNode*> all;
  all.reserve(leaves);
  if (fixed.m_root) takeLeaves(fixed.m_root, all);
  for (btDbvtProxy* p : waiting_) {
    btDbvtNode* leaf = newNode();
    leaf->volume = btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax);
    leaf->data = p;
    leaf->childs[1] = nullptr;
    p->leaf = leaf;
    all.push_back(leaf);
  }
  fixed.m_root = buildTree(all);
  fixed.m_leaves = int(all.size());
  builtLeaves_ = all.size();
  waiting_.clear();
}

void Broadphase::rebalanceWhenGrown() {
  constexpr int kFirstRebalance = 1024;
  const int leaves = m_sets[DYNAMIC_SET].m_leaves;
  if (leaves < std::max(kFirstRebalance, 2 * balancedLeaves_)) return;
  m_sets[DYNAMIC_SET].optimizeTopDown(kTopDownOnly);
  balancedLeaves_ = leaves;
}

}  // namespace kostka
