#pragma once
// Shape tests of our own for rays and overlaps. Bullet answers these through its general
// convex algorithms (GJK and friends), which are slow for the boxes, spheres and capsules that
// make up nearly every collider here and, for rays, report hits against shape margins. These
// are exact on the true surfaces and an order of magnitude cheaper; any other shape still goes
// through Bullet. Never included by game code.
#include "engine/math.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/collider.h"

namespace kostka {

// Triggers need a real overlap; queries count touching as overlapping, within this slack.
constexpr float kTriggerDistance = 0.0f;
constexpr float kOverlapSlack = 1e-4f;

// A ray (origin `o`, unit direction, `inv` its componentwise inverse) against an axis-aligned
// box given as min and max; enters at `tEnter` (clamped to 0).
bool slab(const btVector3& mn, const btVector3& mx, const btVector3& o, const btVector3& inv,
          float limit, float& tEnter);
// A ray against a collider's shape at a pose: the distance `t` and the surface normal `n` of the
// first hit within `limit`. A ray that starts inside a shape does not hit it.
bool rayShape(const ColliderShape& info, const btCollisionObject* obj,
              const btCollisionShape* shape, const btTransform& pose, Vec3 o, Vec3 d, float limit,
              float& t, Vec3& n);

// Overlaps, touching included (kOverlapSlack): oriented boxes (half extents), a sphere and a box,
// and the squared distance of a point from a segment (for capsules).
bool boxBox(const btTransform& a, Vec3 ha, const btTransform& b, Vec3 hb);
bool sphereBox(Vec3 c, float r, const btTransform& box, Vec3 h);
float segmentDistance2(Vec3 p, Vec3 a, Vec3 b);

// Whether two shapes overlap as Bullet's contact algorithms would find them (a contact at a
// distance of zero or less): exact for a sphere against a sphere, a capsule or a box, Bullet's
// own test for every other pair. `slack`, when given, gets how far the two are from changing
// that answer (0 when it is not known).
bool shapesOverlap(btCollisionWorld& world, const btCollisionShape* sa, const btTransform& pa,
                   const btCollisionShape* sb, const btTransform& pb, float* slack = nullptr);

}  // namespace kostka
