/*
 * Stores each node's pose relative to its parent and works out world poses by walking up the
 * parents. World-space setters convert to local values first; pose setters end in changed, which
 * raises this node's move count and tells the listeners here and below. The version, a sum of move
 * counts up to the root, tells localToWorld whether its kept matrix still holds. Linking and
 * unlinking must therefore correct both the move count and the ancestors' listener counts.
 */
#include "engine/transform.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/world.h"

namespace kostka {

// The count goes up before the calls, so a listener that reads the version sees the new one.
void Transform::changed() {
  ++moves_;
  notifyMoved();
}

// Subtrees without listeners are skipped by their count. The loops run over the live lists, so a
// callback must not change listeners or children.
void Transform::notifyMoved() {
  for (const Listener& l : listeners_) l.fn(l.who);
  for (Transform* c : children_)
    if (c->listenersBelow_ > 0) c->notifyMoved();
}

// Covers this node and its ancestors; a negative n takes listeners away.
void Transform::addListenersBelow(int64_t n) {
  for (Transform* t = this; t; t = t->parent_) t->listenersBelow_ += n;
}

void Transform::listen(MoveFn fn, void* who) {
  listeners_.push_back({fn, who});
  addListenersBelow(1);
}

// Drops every entry of `who`, whatever its function, and lowers the counts by as many.
void Transform::unlisten(void* who) {
  size_t gone = std::erase_if(listeners_, [&](const Listener& l) { return l.who == who; });
  if (gone > 0) addListenersBelow(-int64_t(gone));
}

void Transform::attachTo(Transform& parent) {
  const uint64_t before = version();
  parent_ = &parent;
  parent.children_.push_back(this);
  parent.addListenersBelow(listenersBelow_);
  // Makes the version exactly one more than before, so that no matrix kept under an old version
  // looks current. With 5 own moves under a parent at version 3, the sum is 8; adding 5 + 1 - 8
  // leaves 3 own moves and version 6. Unsigned wrapping is fine here.
  moves_ += before + 1 - version();
}

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  changed();
}
void Transform::setLocalRotation(Quat q) {
  localRotation_ = q.normalized();
  changed();
}
void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  changed();
}

Vec3 Transform::position() const {
  return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
  return parent_ ? (parent_->rotation() * localRotation_).normalized() : localRotation_;
}

// Multiplies scales axis by axis and ignores rotations between the levels, so it is inexact for a
// rotated child of an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
  return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::setPosition(Vec3 p) {
  setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

// World rotation is parent * local, so the parent's inverse goes on the left.
void Transform::setRotation(Quat q) {
  setLocalRotation(parent_ ? parent_->rotation().inverse() * q : q);
}

// Writes both fields before one changed call, so listeners hear of a single move.
void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
  localRotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
  changed();
}

// Scale, then rotation, then offset: with scale 2, no rotation and position x 1, a point at x 3
// lands at 7 in the parent.
Vec3 Transform::transformPoint(Vec3 p) const {
  Vec3 local = localRotation_ * scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->transformPoint(local) : local;
}

const Affine& Transform::localToWorld() const {
  return worldMap(version());
}

// `v` is this transform's version: the parent's is v less this one's own moves.
const Affine& Transform::worldMap(uint64_t v) const {
  // Versions start at 1 and worldVersion_ at 0, so the first call computes the matrix.
  if (worldVersion_ != v) {
    // The rotation's matrix columns, each scaled.
    const Quat& q = localRotation_;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, xy = q.x * q.y, xz = q.x * q.z,
                yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const Vec3 s = localScale_;
    Affine local{Vec3{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)} * s.x,
                 Vec3{2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)} * s.y,
                 Vec3{2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)} * s.z, localPosition_};
    // The parent brings its own matrix up to date first; levels that have not moved return theirs
    // at once.
    world_ = parent_ ? parent_->worldMap(v - moves_) * local : local;
    worldVersion_ = v;
  }
  return world_;
}

Vec3 Transform::inverseTransformPoint(Vec3 p) const {
  Vec3 inParent = parent_ ? parent_->inverseTransformPoint(p) : p;
  Vec3 v = localRotation_.inverse() * (inParent - localPosition_);
  // An axis scaled to nothing cannot be undone; it gives 0 instead of infinity.
  auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-12f ? 0.0f : a / b; };
  return {safeDiv(v.x, localScale_.x), safeDiv(v.y, localScale_.y), safeDiv(v.z, localScale_.z)};
}

// A Self offset is turned but not scaled, so its length is in world units.
void Transform::translate(Vec3 d, Space space) {
  setPosition(position() + (space == Space::Self ? transformDirection(d) : d));
}

void Transform::rotate(Vec3 eulerDegrees, Space space) {
  Quat q = Quat::euler(eulerDegrees);
  if (space == Space::Self)
    setLocalRotation(localRotation_ * q);
  else
    setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
  // The axis is brought into world space, so both cases can apply the turn on the left.
  Quat q = Quat::angleAxis(degrees, space == Space::Self ? transformDirection(axis) : axis);
  setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - position();
  // A target within about 1e-6 of this position gives no direction, so the rotation stays.
  if (d.sqrMagnitude() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, up));
}

void Transform::detachFromParent() {
  if (!parent_) return;
  const uint64_t before = version();
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_->addListenersBelow(-listenersBelow_);
  parent_ = nullptr;
  moves_ = before + 1;
}

void Transform::detachChildren(const std::vector<Transform*>& leaving) {
  if (leaving.size() == 1) return leaving.front()->detachFromParent();
  int64_t listeners = 0;
  for (Transform* c : leaving) {
    listeners += c->listenersBelow_;
    // Must be read before parent_ is cleared, while the version still includes the ancestors.
    c->moves_ = c->version() + 1;
    c->parent_ = nullptr;
  }
  // The leaving ones are marked by their cleared parent: one sweep keeps the others in order.
  std::erase_if(children_, [](Transform* c) { return c->parent_ == nullptr; });
  addListenersBelow(-listeners);
}

void Transform::setParent(Transform* parent, bool keepWorld) {
  // Refusing itself and its descendants prevents a cycle, on which the walks to the root would
  // never end.
  if (parent == parent_ || parent == this || (parent && parent->isChildOf(*this))) return;
  // The world pose is taken while the old ancestors are still linked.
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossyScale();
  owner_->world().reparent(*owner_, parent ? &parent->gameObject() : nullptr);
  detachFromParent();
  if (parent) attachTo(*parent);
  if (keepWorld) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
    localRotation_ = (parent_ ? parent_->rotation().inverse() * r : r).normalized();
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::one();
    // Under a parent axis with no scale, the old world scale is kept as the local one.
    auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
    localScale_ = {safeDiv(s.x, ps.x), safeDiv(s.y, ps.y), safeDiv(s.z, ps.z)};
  }
  // Detaching and attaching raise the version silently; this call tells the listeners.
  changed();
  owner_->hierarchyChanged();
}

Transform* Transform::child(int i) const {
  return i >= 0 && i < int(children_.size()) ? children_[size_t(i)] : nullptr;
}

int Transform::siblingIndex() const {
  if (!parent_) return owner_->world().rootIndex(*owner_);
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return int(it - parent_->children_.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after the removal, so the index is the final place: moving A to 2 in A, B, C gives B,
  // C, A.
  index = std::clamp(index, 0, int(sib.size()));
  sib.insert(sib.begin() + index, this);
}

// An empty path gives this transform, and "A//B" equals "A/B". The first live match at each level
// is final: a second child of the same name is not tried.
Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->children_) {
      if (!c->gameObject().destroyed() && c->gameObject().name == part) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

// A transform counts as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

}  // namespace kostka
