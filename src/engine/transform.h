#pragma once
// Position, rotation and scale of an object relative to its parent, and the parent/children
// hierarchy in order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace kostka {

class GameObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  Vec3 localEuler() const { return localRotation_.eulerAngles(); }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  void setLocalEuler(Vec3 degrees) { setLocalRotation(Quat::euler(degrees)); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 euler() const { return rotation().eulerAngles(); }
  Vec3 lossyScale() const;
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setEuler(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
  void setPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }

  Vec3 transformPoint(Vec3 p) const;
  // The map from this object's space to world space, kept until this transform or an
  // ancestor moves: for code that maps many points of one object (bounds, drawing). Equal to
  // transformPoint up to rounding; game logic uses transformPoint.
  const Affine& localToWorld() const;
  Vec3 inverseTransformPoint(Vec3 p) const;
  Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }

  void translate(Vec3 d, Space space = Space::Self);
  void rotate(Vec3 eulerDegrees, Space space = Space::Self);
  void rotate(Vec3 axis, float degrees, Space space = Space::Self);
  void lookAt(Vec3 target, Vec3 up = Vec3::up());

  Transform* parent() const { return parent_; }
  // Keeps the world pose unless keepWorld is false.
  void setParent(Transform* parent, bool keepWorld = true);
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return int(children_.size()); }
  Transform* child(int i) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  // Finds a descendant by a path of child names, "A/B/C"; skips destroyed objects.
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& other) const;
  Transform& root();

  // Grows whenever this transform or an ancestor moves; lets systems notice changes cheaply.
  // (Each transform counts its own moves; the version adds up the counts of the line to the
  // root, so a move costs nothing for descendants that nobody listens to.)
  uint64_t version() const {
    uint64_t v = 0;
    for (const Transform* t = this; t; t = t->parent_) v += t->moves_;
    return v;
  }

  // Calls fn(who) whenever the version grows, so that a system keeping its own copy of a pose
  // hears of the moves instead of looking at every transform it knows each frame. The call
  // comes in the middle of a move: it only notes who moved.
  using MoveFn = void (*)(void* who);
  void listen(MoveFn fn, void* who);
  void unlisten(void* who);

 private:
  friend class World;
  friend class SceneBuilder;
  void changed();
  void notifyMoved();
  // Puts this transform last among `parent`'s children (it has none now). Both this and
  // detaching count as a move for the version, which tells nobody: callers do that.
  void attachTo(Transform& parent);
  void detachFromParent();
  // Detaches each of `leaving`, children of this transform, in one pass over the children.
  void detachChildren(const std::vector<Transform*>& leaving);
  void addListenersBelow(int64_t n);
  const Affine& worldMap(uint64_t version) const;

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_ = Vec3::one();
  uint64_t moves_ = 1;  // adds up along the line to the root; wraps, compared only for equality
  int64_t listenersBelow_ = 0;  // listeners of this transform and of its descendants
  mutable Affine world_;
  mutable uint64_t worldVersion_ = 0;  // the version world_ was made at
  struct Listener {
    MoveFn fn;
    void* who;
  };
  std::vector<Listener> listeners_;
};

}  // namespace kostka
