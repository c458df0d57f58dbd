/*
 * Finds where a ray first meets a collider's shape and whether two shapes overlap. Boxes, spheres
 * and capsules are solved by formula; for another kind of shape rayShape cuts the ray to the
 * shape's bounds with slab and hands that piece to Bullet. shapesOverlap likewise computes pairs
 * with a sphere itself and builds temporary Bullet objects for the rest. Ray directions must have
 * unit length, since the sphere and capsule formulas leave out the division by it. The distance
 * and normal of a ray test mean something only when it returned true.
 */
#include "engine/physics/shape_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kostka {

// Narrows one interval of ray distances axis by axis; the ray meets the box if something is left.
// With x from 2 to 4, origin 0 and inverse 1, x gives 2 to 4; a limit of 1 leaves 2 to 1, a miss.
// tEnter is written on a miss too.
bool slab(const btVector3& mn, const btVector3& mx, const btVector3& o, const btVector3& inv,
          float limit, float& tEnter) {
  float tx1 = (mn.x() - o.x()) * inv.x(), tx2 = (mx.x() - o.x()) * inv.x();
  float tmin = std::min(tx1, tx2), tmax = std::max(tx1, tx2);
  float ty1 = (mn.y() - o.y()) * inv.y(), ty2 = (mx.y() - o.y()) * inv.y();
  tmin = std::max(tmin, std::min(ty1, ty2));
  tmax = std::min(tmax, std::max(ty1, ty2));
  float tz1 = (mn.z() - o.z()) * inv.z(), tz2 = (mx.z() - o.z()) * inv.z();
  tmin = std::max(tmin, std::min(tz1, tz2));
  tmax = std::min(tmax, std::max(tz1, tz2));
  tmin = std::max(tmin, 0.0f);
  tmax = std::min(tmax, limit);
  tEnter = tmin;
  return tmin <= tmax;
}

namespace {

bool rayBox(const btTransform& pose, Vec3 half, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  const btMatrix3x3& r = pose.getBasis();
  btVector3 lo = (toBt(o) - pose.getOrigin()) * r;  // into the box's own axes
  btVector3 ld = toBt(d) * r;
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    float oi = float(lo[i]), di = float(ld[i]), h = half[i];
    // Parallel to this pair of faces: dividing would blow up, so the origin must already lie
    // between them, and the axis sets no bound.
    if (std::fabs(di) < 1e-12f) {
      if (oi < -h || oi > h) return false;
      continue;
    }
    float t1 = (-h - oi) / di, t2 = (h - oi) / di;
    if (t1 > t2) std::swap(t1, t2);
    // The last axis to be entered is the face hit, so its index and side are kept for the normal.
    // With half extent 1, origin -5 and direction +1, the faces lie at 4 and 6 and the normal
    // points to -1.
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
      sign = di > 0 ? -1.0f : 1.0f;
    }
    tFar = std::min(tFar, t2);
  }
  // A ray from inside the box does not hit it.
  if (axis < 0 || tNear > tFar || tNear < 0 || tNear > limit) return false;
  t = tNear;
  n = fromBt(r.getColumn(axis)) * sign;
  return true;
}

// Solves the quadratic for a unit direction. Radius 1 at the origin, seen from x = -5 along +x: cc
// = 24, b = -5, disc = 1, so the hit is at 5 - 1 = 4. A start on the surface counts as inside and
// does not hit.
bool raySphere(Vec3 c, float radius, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  Vec3 oc = o - c;
  float cc = dot(oc, oc) - radius * radius;
  if (cc <= 0) return false;
  float b = dot(oc, d);
  float disc = b * b - cc;
  if (disc < 0) return false;
  float tt = -b - std::sqrt(disc);
  if (tt < 0 || tt > limit) return false;
  t = tt;
  n = (o + d * tt - c) / radius;
  return true;
}

bool rayCapsule(Vec3 a, Vec3 b, float radius, Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  Vec3 ba = b - a;
  float baba = dot(ba, ba);
  // Inside: no hit.
  {
    float s = baba > 0 ? clamp01(dot(o - a, ba) / baba) : 0;
    if ((o - (a + ba * s)).sqrMagnitude() <= radius * radius) return false;
  }
  float best = std::numeric_limits<float>::infinity();
  Vec3 bestN;
  Vec3 oa = o - a;
  float bard = dot(ba, d), baoa = dot(ba, oa), rdoa = dot(d, oa), oaoa = dot(oa, oa);
  // The squared sine of the angle between ray and axis, times baba. Near zero the ray runs along
  // the axis and the division by qa would fail; the end spheres then give the hit.
  float qa = baba - bard * bard;
  if (qa > 1e-9f && baba > 0) {
    float qb = baba * rdoa - baoa * bard;
    float qc = baba * oaoa - baoa * baoa - radius * radius * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0) {
      float tt = (-qb - std::sqrt(h)) / qa;
      // Where the hit falls along the axis, scaled by baba: 0 is at a, baba at b. Outside that
      // range the endless cylinder was hit beyond the capsule's straight part, so the hit is
      // dropped.
      float y = baoa + tt * bard;
      if (tt >= 0 && y > 0 && y < baba) {
        best = tt;
        Vec3 p = o + d * tt;
        Vec3 q = a + ba * (y / baba);
        bestN = (p - q) / radius;
      }
    }
  }
  float ts;
  Vec3 ns;
  // The end spheres lie within the capsule, so entering one never comes before entering the
  // capsule itself, and the nearest of the three candidates is the true entry.
  if (raySphere(a, radius, o, d, limit, ts, ns) && ts < best) best = ts, bestN = ns;
  if (raySphere(b, radius, o, d, limit, ts, ns) && ts < best) best = ts, bestN = ns;
  if (!(best <= limit)) return false;
  t = best;
  n = bestN;
  return true;
}

// Any other shape: Bullet's own ray test over the part of the ray inside the shape's bounds.
bool rayBullet(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& pose,
               Vec3 o, Vec3 d, float limit, float& t, Vec3& n) {
  btVector3 lo, hi;
  shape->getAabb(pose, lo, hi);
  // A large finite inverse stands in for infinity: an origin exactly on a bound gives 0 times it,
  // which is 0, where infinity would give NaN.
  btVector3 inv(d.x == 0 ? 1e30f : 1 / d.x, d.y == 0 ? 1e30f : 1 / d.y, d.z == 0 ? 1e30f : 1 / d.z);
  float enter;
  if (!slab(lo - btVector3(0.01f, 0.01f, 0.01f), hi + btVector3(0.01f, 0.01f, 0.01f), toBt(o), inv,
            limit, enter))
    return false;
  float exit = enter;
  for (int i = 0; i < 3; ++i) {
    float di = d[i];
    if (di == 0) continue;
    float t1 = (float(lo[i]) - 0.01f - o[i]) / di, t2 = (float(hi[i]) + 0.01f - o[i]) / di;
    exit = std::max(exit, std::max(t1, t2));
  }
  // Starts a little before the bounds, so that a surface lying right on them is not missed, but
  // never behind the origin.
  float t0 = std::max(0.0f, enter - 0.01f);
  float t1 = std::min(limit, exit + 0.01f);
  // Bounded: the smallest exit over the axes is the real one, the largest is safe.
  if (!(t1 > t0)) return false;
  btVector3 from = toBt(o + d * t0), to = toBt(o + d * t1);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(obj), shape, pose, cb);
  if (!cb.hasHit()) return false;
  // Bullet's fraction runs over the cut piece, not the whole ray: from 9 to 13, a fraction of 0.25
  // is distance 10.
  t = t0 + float(cb.m_closestHitFraction) * (t1 - t0);
  n = fromBt(cb.m_hitNormalWorld).normalized();
  if (dot(n, d) > 0) n = -n;
  return t <= limit;
}

}  // namespace

bool rayShape(const ColliderShape& info, const btCollisionObject* obj,
              const btCollisionShape* shape, const btTransform& pose, Vec3 o, Vec3 d, float limit,
              float& t, Vec3& n) {
  switch (info.kind) {
    case ColliderShape::Box:
      return rayBox(pose, info.half, o, d, limit, t, n);
    case ColliderShape::Sphere:
      return raySphere(fromBt(pose.getOrigin()), info.radius, o, d, limit, t, n);
    case ColliderShape::Capsule: {
      // The capsule's segment joins the centres of its two round ends, half a length either way
      // from the pose's origin along the chosen axis.
      Vec3 axis = fromBt(pose.getBasis().getColumn(info.axis)) * info.halfLength;
      Vec3 p = fromBt(pose.getOrigin());
      return rayCapsule(p - axis, p + axis, info.radius, o, d, limit, t, n);
    }
    default:
      return rayBullet(obj, shape, pose, o, d, limit, t, n);
  }
}

// Oriented boxes by separating axes.
bool boxBox(const btTransform& a, Vec3 ha, const btTransform& b, Vec3 hb) {
  const btMatrix3x3& ra = a.getBasis();
  const btMatrix3x3& rb = b.getBasis();
  btVector3 ax[3] = {ra.getColumn(0), ra.getColumn(1), ra.getColumn(2)};
  btVector3 bx[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
  btVector3 t = b.getOrigin() - a.getOrigin();
  auto separated = [&](const btVector3& axis) {
    float len2 = float(axis.length2());
    // The cross product of two nearly parallel edges has no usable direction. Calling it not
    // separating is harmless, as the face axes cover that case.
    if (len2 < 1e-10f) return false;
    float pa = 0, pb = 0;
    for (int i = 0; i < 3; ++i) {
      pa += ha[i] * std::fabs(float(ax[i].dot(axis)));
      pb += hb[i] * std::fabs(float(bx[i].dot(axis)));
    }
    float gap = std::fabs(float(t.dot(axis))) - pa - pb;
    // The axis is not normalised, so the gap is too large by its length and the slack is scaled to
    // match.
    return gap > kOverlapSlack * std::sqrt(len2);
  };
  for (int i = 0; i < 3; ++i)
    if (separated(ax[i]) || separated(bx[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated(ax[i].cross(bx[j]))) return false;
  return true;
}

// Adds up how far the centre lies outside the box on each axis; a centre inside gives 0 and
// overlaps whatever the radius.
bool sphereBox(Vec3 c, float r, const btTransform& box, Vec3 h) {
  btVector3 local = (toBt(c) - box.getOrigin()) * box.getBasis();
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    float v = float(local[i]);
    float e = v < -h[i] ? -h[i] - v : (v > h[i] ? v - h[i] : 0.0f);
    d2 += e * e;
  }
  float lim = r + kOverlapSlack;
  return d2 <= lim * lim;
}

float segmentDistance2(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l2 = dot(ab, ab);
  // A segment of no length is treated as the point a.
  float s = l2 > 0 ? clamp01(dot(p - a, ab) / l2) : 0;
  return (p - (a + ab * s)).sqrMagnitude();
}

namespace {

// A squared distance against its limit, and how far the distance is from crossing it (less a
// little for rounding).
bool within(btScalar d2, btScalar lim, float* slack) {
  // With d2 = 9 and lim = 2 the shapes are 1 apart and slack is about 0.999. The trigger pass
  // skips a pair until the two have travelled more than this, so it must err low; too large a
  // value would miss a change.
  if (slack) *slack = std::max(0.0f, float(btFabs(btSqrt(d2) - lim)) - 1e-3f - 1e-5f * float(lim));
  return d2 <= lim * lim;
}

}  // namespace

bool shapesOverlap(btCollisionWorld& world, const btCollisionShape* sa, const btTransform& pa,
                   const btCollisionShape* sb, const btTransform& pb, float* slack) {
  // Puts the sphere first, so that one switch serves both orders. It recurses once at most, since
  // the swapped call starts with a sphere.
  if (sb->getShapeType() == SPHERE_SHAPE_PROXYTYPE && sa->getShapeType() != SPHERE_SHAPE_PROXYTYPE)
    return shapesOverlap(world, sb, pb, sa, pa, slack);
  // Stays 0 for pairs left to Bullet, so the trigger pass tests them again after any travel.
  if (slack) *slack = 0;
  if (sa->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    const btScalar r = static_cast<const btSphereShape*>(sa)->getRadius();
    const btVector3& c = pa.getOrigin();
    switch (sb->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE: {
        btScalar lim = r + static_cast<const btSphereShape*>(sb)->getRadius();
        return within((pb.getOrigin() - c).length2(), lim, slack);
      }
      case CAPSULE_SHAPE_PROXYTYPE: {
        auto* cap = static_cast<const btCapsuleShape*>(sb);
        btVector3 axis = pb.getBasis().getColumn(cap->getUpAxis()) * cap->getHalfHeight();
        btVector3 from = pb.getOrigin() - axis, ab = axis * 2;
        btScalar l2 = ab.length2();
        // The point of the capsule's segment nearest the sphere's centre, as a fraction held to
        // 0..1, which makes the rounded ends count.
        btScalar s = l2 > 0 ? btMax(btScalar(0), btMin(btScalar(1), (c - from).dot(ab) / l2)) : 0;
        btScalar lim = r + cap->getRadius();
        return within((c - (from + ab * s)).length2(), lim, slack);
      }
      case BOX_SHAPE_PROXYTYPE: {
        // As Bullet's sphere-box test: the box's inner extents, rounded by its margin.
        auto* box = static_cast<const btBoxShape*>(sb);
        btVector3 local = pb.invXform(c);
        btVector3 h = box->getHalfExtentsWithoutMargin();
        btVector3 nearest(btMax(-h.x(), btMin(h.x(), local.x())),
                          btMax(-h.y(), btMin(h.y(), local.y())),
                          btMax(-h.z(), btMin(h.z(), local.z())));
        btScalar lim = r + box->getMargin();
        return within((local - nearest).length2(), lim, slack);
      }
      default:
        break;
    }
  }
  struct Touch : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      // Bullet can report a contact point while the shapes are still apart, with a positive
      // distance, so a reported point alone does not prove an overlap.
      if (cp.getDistance() <= kTriggerDistance) hit = true;
      return 0;
    }
  } touch;
  btCollisionObject a, b;
  a.setCollisionShape(const_cast<btCollisionShape*>(sa));
  a.setWorldTransform(pa);
  b.setCollisionShape(const_cast<btCollisionShape*>(sb));
  b.setWorldTransform(pb);
  world.contactPairTest(&a, &b, touch);
  return touch.hit;
}

}  // namespace kostka
