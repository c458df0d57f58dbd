// The broadphase: static proxies wait outside the trees until something looks, then join the
// fixed set together (see Broadphase in bullet_internal.h).
#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/physics/bullet_internal.h"

namespace kostka {

namespace {

constexpr int kStaticGroups = kStaticSolid | kStaticTrigger;
constexpr size_t kFewMoving = 64;
// Fewer waiting proxies than this (or than an eighth of the fixed set) are inserted one by one;
// more are built into one tree with the fixed set's leaves.
constexpr size_t kBuildFrom = 256;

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

// Spreads the low 10 bits of v so that two zero bits follow each.
uint32_t spread(uint32_t v) {
  v &= 0x3ff;
  v = (v | (v << 16)) & 0x030000ff;
  v = (v | (v << 8)) & 0x0300f00f;
  v = (v | (v << 4)) & 0x030c30c3;
  v = (v | (v << 2)) & 0x09249249;
  return v;
}

// A leaf and where its centre falls along a curve through space that keeps near what is near
// (the Morton order of its cell in a 1024-cell grid over all the centres).
struct Ordered {
  uint32_t code;
  btDbvtNode* leaf;
};

// Leaves in curve order, halved at each node: a balanced tree whose halves are compact in space.
btDbvtNode* build(Ordered* first, Ordered* last, btDbvtNode* parent) {
  if (last - first == 1) {
    first->leaf->parent = parent;
    return first->leaf;
  }
  Ordered* mid = first + (last - first) / 2;
  btDbvtNode* node = newNode();
  node->parent = parent;
  node->childs[0] = build(first, mid, node);
  node->childs[1] = build(mid, last, node);
  Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
  return node;
}

btDbvtNode* build(const std::vector<btDbvtNode*>& leaves) {
  btVector3 lo = leaves[0]->volume.Center(), hi = lo;
  for (const btDbvtNode* n : leaves) {
    lo.setMin(n->volume.Center());
    hi.setMax(n->volume.Center());
  }
  const btVector3 extent = hi - lo;
  auto cell = [&](const btVector3& c, int axis) {
    if (!(extent[axis] > 0)) return 0u;
    return uint32_t(
        std::clamp((c[axis] - lo[axis]) / extent[axis] * 1023, btScalar(0), btScalar(1023)));
  };
  std::vector<Ordered> ordered;
  ordered.reserve(leaves.size());
  for (btDbvtNode* n : leaves) {
    const btVector3 c = n->volume.Center();
    ordered.push_back({spread(cell(c, 0)) | spread(cell(c, 1)) << 1 | spread(cell(c, 2)) << 2, n});
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const Ordered& a, const Ordered& b) { return a.code < b.code; });
  return build(ordered.data(), ordered.data() + ordered.size(), nullptr);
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
  if (waiting_.size() < std::max(kBuildFrom, size_t(fixed.m_leaves) / 8)) {
    for (btDbvtProxy* p : waiting_)
      p->leaf = fixed.insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
    m_fixedleft = fixed.m_leaves;  // as Bullet does when proxies join the fixed set
  } else {
    std::vector<btDbvtNode*> leaves;
    leaves.reserve(size_t(fixed.m_leaves) + waiting_.size());
    if (fixed.m_root) takeLeaves(fixed.m_root, leaves);
    for (btDbvtProxy* p : waiting_) {
      btDbvtNode* leaf = newNode();
      leaf->volume = btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax);
      leaf->data = p;
      leaf->childs[1] = nullptr;
      p->leaf = leaf;
      leaves.push_back(leaf);
    }
    fixed.m_root = build(leaves);
    fixed.m_leaves = int(leaves.size());
  }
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
