/*
 * Implements the vector and quaternion operations that need square roots, trigonometry or special
 * cases. Rotations are built from half angles about an axis and combined by multiplication, and
 * eulerAngles() undoes euler() by reading rotation matrix entries. Thresholds throughout catch
 * near-zero lengths and near-parallel directions before a division would blow up.
 */
#include "engine/math.h"

#include <algorithm>

namespace kostka {

Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
  Vec3 d = to - from;
  float m = d.magnitude();
  // Returns the exact target when it is within reach, so repeated steps end there without rounding
  // drift.
  if (m <= maxStep || m < 1e-9f) return to;
  return from + d / m * maxStep;
}

float angleBetween(Vec3 a, Vec3 b) {
  float m = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (m < 1e-15f) return 0;
  // Rounding can push the cosine slightly past 1, where acos gives NaN, hence the clamp.
  return std::acos(clamp(dot(a, b) / m, -1, 1)) * kRadToDeg;
}

Quat Quat::euler(Vec3 d) {
  Quat qx = angleAxis(d.x, Vec3::right());
  Quat qy = angleAxis(d.y, Vec3::up());
  Quat qz = angleAxis(d.z, Vec3::forward());
  // The rightmost factor acts first, which gives the order Z, X, Y; eulerAngles() depends on it.
  return qy * qx * qz;
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.normalized();
  float h = degrees * kDegToRad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrMagnitude() < 1e-12f) return identity();
  Vec3 r = cross(up, f);
  if (r.sqrMagnitude() < 1e-12f) {
    // Looking straight along `up`: any right axis will do.
    r = cross(std::fabs(f.y) < 0.9f ? Vec3::up() : Vec3::forward(), f);
  }
  r = r.normalized();
  Vec3 u = cross(f, r);
  // Columns of the rotation matrix are r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch takes the root for a large component, keeping the divisor away from zero. A half
  // turn about Y has diagonal -1, 1, -1 and trace -1, so the third branch runs: s is 4 and y is 1.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.normalized(), b = to.normalized();
  float d = dot(a, b);
  if (d > 0.999999f) return identity();
  // Opposite directions have no single turning axis and their cross product vanishes, so any
  // perpendicular axis serves; the second cross product covers a direction along X.
  if (d < -0.999999f) {
    Vec3 axis = cross(Vec3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = cross(Vec3::up(), a);
    return angleAxis(180, axis);
  }
  Vec3 c = cross(a, b);
  // Normalising the sine-scaled axis with 1 + cosine yields the half angle: for 90 degrees,
  // lengths 1 and 1 become 0.707 each.
  return Quat{c.x, c.y, c.z, 1 + d}.normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = dot(a, b);
  // A quaternion and its negation are the same rotation; flipping one makes the blend take the
  // shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // The sine below nears zero for close rotations, so these are blended linearly and normalised.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t}
        .normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float angleBetween(Quat a, Quat b) {
  float d = std::min(std::fabs(dot(a, b)), 1.0f);
  return d > 0.9999999f ? 0.0f : std::acos(d) * 2.0f * kRadToDeg;
}

Quat Quat::rotateTowards(Quat a, Quat b, float maxDegrees) {
  float angle = angleBetween(a, b);
  if (angle < 1e-6f) return b;
  return slerp(a, b, std::min(1.0f, maxDegrees / angle));
}

static float wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // Adding 360 to a tiny negative angle can round to 360 itself; this keeps the result below it.
  if (a >= 359.99995f) a = 0;
  return a;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of qy * qx * qz: read the angles off the rotation matrix.
  Quat q = normalized();
  float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, column 2
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  // The pitch from both its sine and its cosine: asin alone loses precision near 90 degrees.
  float cx = std::sqrt(m10 * m10 + m11 * m11);
  float ex = std::atan2(-m12, cx), ey, ez;
  if (cx > 1e-4f) {
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put the whole turn on Y.
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    // Only the combined turn can be recovered here: pitch 90, yaw 50 and roll 20 come back as yaw
    // 30 and roll 0.
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {wrap360(ex * kRadToDeg), wrap360(ey * kRadToDeg), wrap360(ez * kRadToDeg)};
}

float deltaAngle(float current, float target) {
  float d = std::fmod(target - current, 360.0f);
  // fmod leaves less than a full turn either way, so one correction is enough: 190 becomes -170.
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace kostka
