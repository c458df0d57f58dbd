/*
 * Turns the sizes set on collider components into Bullet shapes and tells the physics world when a
 * collider enters, leaves or changes. A setter stores its value and calls shapeChanged, which has
 * PhysicsWorld::placeCollider drop the old shape and ask makeShape for a new one at the object's
 * world scale. makeShape also fills a ColliderShape with the scaled measures, or returns null
 * after a log line, which leaves the collider listed without a shape. While a collider is not in
 * the world, its setters only store values.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/body.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

namespace {

// A triangle mesh shape that owns its triangles (the mesh goes after the shape).
struct MeshHolder {
  std::unique_ptr<btTriangleMesh> mesh;
};
struct MeshShape : MeshHolder, btBvhTriangleMeshShape {
  // Bases are built in the order they are listed, so mesh is already set when the Bullet base
  // builds its tree from the raw pointer. Swapping the bases would hand it a pointer that does not
  // exist yet.
  explicit MeshShape(std::unique_ptr<btTriangleMesh> m)
      : MeshHolder{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

// Boxes keep Bullet's collision margin inside their faces; thin boxes get a thinner one.
void fitMargin(btConvexInternalShape& s, float smallestHalf) {
  // The switch comes at a half extent of 0.2: a half of 0.5 gives min(0.04, 0.1) = 0.04, a half of
  // 0.05 gives 0.01.
  s.setMargin(std::min(0.04f, smallestHalf * 0.2f));
}

}  // namespace

Collider::Collider() = default;

Collider::~Collider() {
  // The world keeps raw pointers to its colliders, so one still listed must leave before it dies.
  // After deactivated, inWorld is false and nothing is removed twice.
  if (physics_ && inWorld()) physics_->removeCollider(*this);
}

void Collider::activated() {
  physics_ = findPhysics(world());
  if (!physics_) {
    log::once(log::Level::Error,
              "colliders need a physics world: call installPhysics(world) at start-up");
    return;
  }
  physics_->addCollider(*this);
}

void Collider::deactivated() {
  if (physics_ && inWorld()) physics_->removeCollider(*this);
}

void Collider::setTrigger(bool trigger) {
  if (trigger == trigger_) return;
  trigger_ = trigger;
  // The flag cannot be flipped in place: under a body, a solid collider is a child of the compound
  // while a trigger has a collision object of its own.
  shapeChanged();
}

void Collider::setCenter(Vec3 center) {
  center_ = center;
  // The new offset is picked up with the transform, at once.
  version_ = 0;
  // syncCollider skips a collider whose version matches its transform's. It moves the existing
  // shape and makes a new one only if the scale or the body has changed too.
  if (physics_ && inWorld()) physics_->syncCollider(*this);
}

void Collider::shapeChanged() {
  if (physics_ && inWorld()) physics_->placeCollider(*this);
}

void Collider::reportBadSize(const char* what) {
  // placeCollider sets the same flag for a mesh on a dynamic body, so after either message the
  // other stays silent too.
  if (warned_) return;
  warned_ = true;
  log::error("{} on '{}': {}; the collider is left out of the physics world", typeName(),
             objectPath(gameObject()), what);
}

void Collider::bounds(Vec3& min, Vec3& max) const {
  // A collider without a shape in the world reports this single point as its bounds.
  min = max = transform().position();
  btVector3 lo, hi;
  if (object_) {
    object_->getCollisionShape()->getAabb(object_->getWorldTransform(), lo, hi);
  } else if (body_ && child_ >= 0 && shape_) {
    // A part of a body has no object of its own, so its world pose is the body's pose times its
    // place in the compound.
    btTransform t =
        body_->rigid_->getWorldTransform() * body_->compound_->getChildTransform(child_);
    shape_->getAabb(t, lo, hi);
  } else {
    return;
  }
  min = fromBt(lo);
  max = fromBt(hi);
}

std::unique_ptr<btCollisionShape> Collider::makeShape(Vec3, ColliderShape& info) {
  // Cleared first in each makeShape, so a failed build leaves kind None and not the measures of
  // the last shape.
  info = {};
  reportBadSize("a plain Collider has no shape (use BoxCollider, SphereCollider, ...)");
  return nullptr;
}

// ---------------------------------------------------------------- box

void BoxCollider::setSize(Vec3 size) {
  size_ = size;
  shapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::makeShape(Vec3 scale, ColliderShape& info) {
  info = {};
  // The parameter hides the function of the same name, hence the full qualification. Size (2, 1,
  // 4) at scale (1, 3, 1) gives half extents (1, 1.5, 2).
  Vec3 half = ::kostka::scale(size_, scale) * 0.5f;
  // Written as a negated test so that NaN is rejected along with zero and negative sizes.
  if (!(half.x > 0 && half.y > 0 && half.z > 0)) {
    reportBadSize(fmt::format("size ({}, {}, {}) at scale ({}, {}, {}) has no volume", size_.x,
                              size_.y, size_.z, scale.x, scale.y, scale.z)
                      .c_str());
    return nullptr;
  }
  info.kind = ColliderShape::Box;
  info.half = half;
  auto box = std::make_unique<btBoxShape>(toBt(half));
  fitMargin(*box, std::min({half.x, half.y, half.z}));
  return box;
}

// ---------------------------------------------------------------- sphere

void SphereCollider::setRadius(float radius) {
  radius_ = radius;
  shapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::makeShape(Vec3 scale, ColliderShape& info) {
  info = {};
  // A sphere cannot be stretched, so the largest axis wins: radius 0.5 at scale (1, 2, 3) becomes
  // 1.5.
  float r = radius_ * std::max({scale.x, scale.y, scale.z});
  if (!(r > 0)) {
    reportBadSize(fmt::format("radius {} has no volume", radius_).c_str());
    return nullptr;
  }
  info.kind = ColliderShape::Sphere;
  info.radius = r;
  return std::make_unique<btSphereShape>(r);
}

// ---------------------------------------------------------------- capsule

void CapsuleCollider::setRadius(float radius) {
  radius_ = radius;
  shapeChanged();
}
void CapsuleCollider::setHeight(float height) {
  height_ = height;
  shapeChanged();
}
void CapsuleCollider::setDirection(Axis axis) {
  direction_ = axis;
  shapeChanged();
}

// Height scales along the axis, radius by the larger of the other two scales. With axis 1, radius
// 0.5, height 2 and scale (1, 2, 3), r is 1.5, h is 4 and cyl is 1, so halfLength is 0.5. On null
// nothing is logged here; the caller words the message.
std::unique_ptr<btCollisionShape> makeCapsuleShape(int axis, float radius, float height, Vec3 scale,
                                                   ColliderShape& info) {
  info = {};
  float along = scale[axis];
  float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
  float r = radius * across;
  float h = height * along;
  if (!(r > 0) || !(h > 0)) return nullptr;
  // Bullet takes the length without the two caps. A height below the diameter gives 0, a plain
  // sphere that is taller than the height asked for.
  float cyl = std::max(0.0f, h - 2 * r);
  info.kind = ColliderShape::Capsule;
  info.radius = r;
  info.halfLength = cyl * 0.5f;
  info.axis = axis;
  if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
  if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
  return std::make_unique<btCapsuleShape>(r, cyl);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::makeShape(Vec3 scale, ColliderShape& info) {
  // The cast relies on Axis listing X, Y, Z as 0, 1, 2, the indices used for the scale.
  auto s = makeCapsuleShape(int(direction_), radius_, height_, scale, info);
  if (!s)
    reportBadSize(fmt::format("radius {} and height {} have no volume", radius_, height_).c_str());
  return s;
}

// ---------------------------------------------------------------- mesh

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
  // Both lists are replaced before the single rebuild. Calling setVertices and setTriangles in
  // turn rebuilds twice, the first time with one new list and one old.
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  shapeChanged();
}
void MeshCollider::setVertices(const std::vector<Vec3>& v) {
  vertices_ = v;
  shapeChanged();
}
void MeshCollider::setTriangles(const std::vector<int>& t) {
  triangles_ = t;
  shapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::makeShape(Vec3 scale, ColliderShape& info) {
  info = {};
  auto mesh = std::make_unique<btTriangleMesh>();
  int n = int(vertices_.size());
  // One or two left-over indices are ignored: 7 indices make 2 triangles. Adding to i also avoids
  // the unsigned wrap of size() - 2 on an empty list.
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    // A single bad index rejects the whole mesh; triangles already added go with the local mesh.
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
      reportBadSize(fmt::format("triangle {} names a vertex that does not exist", i / 3).c_str());
      return nullptr;
    }
    // Scale is baked into the vertices, so a change of scale needs a new shape.
    mesh->addTriangle(toBt(::kostka::scale(vertices_[size_t(a)], scale)),
                      toBt(::kostka::scale(vertices_[size_t(b)], scale)),
                      toBt(::kostka::scale(vertices_[size_t(c)], scale)));
  }
  if (mesh->getNumTriangles() == 0) {
    reportBadSize("the mesh has no triangles");
    return nullptr;
  }
  info.kind = ColliderShape::Mesh;
  auto shape = std::make_unique<MeshShape>(std::move(mesh));
  shape->setMargin(0);
  return shape;
}

KOSTKA_REGISTER(Collider) {
  t.property("isTrigger", &Collider::isTrigger, &Collider::setTrigger);
  t.property("center", &Collider::center, &Collider::setCenter);
}

KOSTKA_REGISTER(BoxCollider) {
  t.inherits<Collider>();
  t.property("size", &BoxCollider::size, &BoxCollider::setSize);
}

KOSTKA_REGISTER(SphereCollider) {
  t.inherits<Collider>();
  t.property("radius", &SphereCollider::radius, &SphereCollider::setRadius);
}

KOSTKA_REGISTER(CapsuleCollider) {
  t.inherits<Collider>();
  t.property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius);
  t.property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight);
  t.property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection);
}

KOSTKA_REGISTER(MeshCollider) {
  t.inherits<Collider>();
  t.property("vertices", &MeshCollider::vertices, &MeshCollider::setVertices);
  t.property("triangles", &MeshCollider::triangles, &MeshCollider::setTriangles);
}

}  // namespace kostka
