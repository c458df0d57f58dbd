#pragma once
// Colliders: the shapes of objects for collisions, triggers and queries. A collider belongs to
// the nearest body on its object or an ancestor (Body, body.h); without one it is static and
// follows its object's transform. Scale applies. Scene fields:
//   every collider:  "isTrigger" (bool), "center" ([x, y, z], in the object's own space)
//   BoxCollider:     "size" ([x, y, z], default [1, 1, 1])
//   SphereCollider:  "radius" (default 0.5)
//   CapsuleCollider: "radius" (0.5), "height" (2, end to end), "direction" ("X", "Y" or "Z")
//   MeshCollider:    "vertices" ([[x, y, z], ...]), "triangles" ([i0, i1, i2, ...]); static
//                    or on a kinematic body only
// The enabled flag switches a collider out of the world and back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

class btCollisionShape;
class btCollisionObject;
struct btDbvtNode;

namespace kostka {

class Body;
class PhysicsWorld;

// A collider's shape in world units, as its Bullet shape was made (used by exact queries).
struct ColliderShape {
  enum Kind { None, Box, Sphere, Capsule, Mesh } kind = None;
  Vec3 half;             // box half extents
  float radius = 0;      // sphere and capsule
  float halfLength = 0;  // capsule: half the length of the axis between the two centres
  int axis = 1;          // capsule axis: 0 x, 1 y, 2 z
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger() const { return trigger_; }
  void setTrigger(bool trigger);
  Vec3 center() const { return center_; }
  void setCenter(Vec3 center);

  // The body this collider moves with; nullptr for a static collider.
  Body* body() const { return body_; }
  // Taking part in the physics world now (active, enabled, with a usable shape).
  bool inWorld() const { return slot_ >= 0; }
  // World-space bounds as the physics world last saw them.
  void bounds(Vec3& min, Vec3& max) const;

  void activated() override;
  void deactivated() override;

 protected:
  // The Bullet shape at the given world scale; nullptr when it has no volume (after a log line
  // naming the object).
  virtual std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info);
  // Subclasses call this when a size changes, so the shape is made again.
  void shapeChanged();
  // Logs a bad size once, naming the object.
  void reportBadSize(const char* what);
  // Mesh colliders cannot move with a dynamic body.
  virtual bool staticOnly() const { return false; }

 private:
  friend class PhysicsWorld;
  friend class Body;
  friend class CharacterCapsule;

  bool trigger_ = false;
  Vec3 center_;

  PhysicsWorld* physics_ = nullptr;
  std::unique_ptr<btCollisionShape> shape_;
  // Own collision object: static colliders, triggers and the character capsule.
  std::unique_ptr<btCollisionObject> object_;
  Body* body_ = nullptr;  // attached as a child shape of this body's compound
  int child_ = -1;        // index in the body's compound
  uint64_t version_ = 0;  // transform version last seen
  Vec3 scale_;            // world scale the shape was made for
  uint64_t id_ = 0;       // registration order: stable sort key for events and queries
  int slot_ = -1;         // index in the physics world's collider list
  int movedSlot_ = -1;    // index in the physics world's list of colliders that moved
  int pairs_ = 0;         // trigger or contact pairs that name this collider
  // A trigger sphere's overlaps of the last step, by the other collider's id: those with
  // every other collider but trigger spheres of lower ids (the lower id keeps such a pair).
  struct Touch {
    uint64_t id;
    Collider* other;
  };
  std::vector<Touch> touches_;
  bool sphereListed_ = false;  // in the physics world's list of trigger spheres
  // A trigger sphere in the world: its leaf in the physics world's tree of them (trigger
  // spheres stay out of Bullet's broadphase) and its collision group.
  btDbvtNode* sphereLeaf_ = nullptr;
  int sphereGroup_ = 0;
  uint64_t mark_ = 0;  // scratch of the trigger pass
  // A bound on how far what the collider occupies (its own object's; a body's part goes by the
  // body's) has moved since it joined the world, and its reach from its pose's origin. A pair
  // whose distance from touching was d when last tested cannot have changed before the two
  // have moved d between them.
  mutable double travelled_ = 0;  // a character capsule's const probes move it too
  // Its travel and pose when the trigger pass that the moves since belong to began (an own
  // object).
  mutable double passStart_ = 0;
  mutable Vec3 passOrigin_;
  mutable Quat passRotation_;
  mutable uint64_t movePass_ = 0;
  float extent_ = 0;
  // A trigger sphere's candidates: every collider whose bounds came within a margin of its
  // own when the list was made, whether the two overlap (as in touches_) and until when the
  // answer holds without a test.
  struct Near {
    Collider* other;
    const double* travelled;  // the other's travel (its body's, for a part of one)
    double until;             // the two's travel together
    bool overlapping;
    // The other had never moved when it was listed (and would make every list again if it did):
    // the two's travel grows by the sphere's alone.
    bool still;
  };
  std::vector<Near> near_;
  // A moving sphere's candidates as a heap with the first due on top, so that a pass looks only
  // at those due: `due` is the sphere's own travel plus the world's motion
  // (PhysicsWorld::motion_) by which the two's travel together may have reached `until` (the
  // first grows at least as fast as the second).
  struct NearDue {
    double due;
    uint32_t index;  // in near_
    // The heap's order: the first due on top.
    struct Later {
      bool operator()(const NearDue& x, const NearDue& y) const { return x.due > y.due; }
    };
  };
  std::vector<NearDue> nearDue_;
  // The same for the candidates that stand still, by the sphere's own travel alone.
  std::vector<NearDue> nearStillDue_;
  uint64_t nearEpoch_ = 0;
  uint64_t nearListEpoch_ = 0;  // the physics world's list epoch when the list was made
  bool placedListed_ = false;   // in the physics world's list of those placed since the pass
  // The physics world's shape epoch when this collider last joined, left or changed shape,
  // object or place on its body: pair answers found before then no longer hold.
  uint64_t changedEpoch_ = 0;
  double nearMotion_ = 0;     // the world's motion when the list was made or last renewed
  double nearTravelled_ = 0;  // and the sphere's own travel when it was made
  // The box the list covers: the sphere's bounds when it was made, and the margin round them.
  Vec3 nearLo_, nearHi_;
  // In the physics world's list of colliders that have moved at least once (own objects).
  mutable int moverSlot_ = -1;
  bool nearHeap_ = false;   // nearDue_ is up to date
  uint32_t nearPops_ = 0;   // candidates due in the last pass
  uint32_t nearStill_ = 0;  // candidates that stood still when the list was made
  uint32_t markIndex_ = 0;  // scratch of the trigger pass, beside mark_
  ColliderShape info_;
  bool capsule_ = false;  // a CharacterCapsule: upright, never part of a body
  bool warned_ = false;   // a bad size was logged
};

class BoxCollider : public Collider {
 public:
  Vec3 size() const { return size_; }
  void setSize(Vec3 size);

 protected:
  std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info) override;

 private:
  Vec3 size_ = Vec3::one();
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float radius);

 protected:
  std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info) override;

 private:
  float radius_ = 0.5f;
};

enum class Axis { X, Y, Z };
template <>
struct EnumNames<Axis> {
  static std::vector<std::string> names() { return {"X", "Y", "Z"}; }
};

class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float radius);
  // End to end, the two half spheres included.
  float height() const { return height_; }
  void setHeight(float height);
  Axis direction() const { return direction_; }
  void setDirection(Axis axis);

 protected:
  std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info) override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  Axis direction_ = Axis::Y;
};

class MeshCollider : public Collider {
 public:
  // Triangles in the object's own space: three vertex indices each.
  void setMesh(std::vector<Vec3> vertices, std::vector<int> triangles);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  void setVertices(const std::vector<Vec3>& v);
  void setTriangles(const std::vector<int>& t);

 protected:
  std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info) override;
  bool staticOnly() const override { return true; }

 private:
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
};

}  // namespace kostka
