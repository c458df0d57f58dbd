#pragma once
// Small vector, quaternion and colour types for the engine and the game. Y is up, +Z is
// forward and +X is right; a positive turn about Y takes forward towards right.
#include <cmath>

namespace kostka {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  Vec3& operator/=(float s) { return *this = *this / s; }
  constexpr bool operator==(const Vec3&) const = default;

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vec3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : zero();
  }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

inline constexpr Vec3 operator*(float s, Vec3 v) {
  return v * s;
}
inline constexpr float dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr Vec3 scale(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float distance(Vec3 a, Vec3 b) {
  return (a - b).magnitude();
}
inline constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * t;
}
// Moves `from` towards `to` by at most `maxStep`.
Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep);
// Angle between two directions in degrees, 0 to 180.
float angleBetween(Vec3 a, Vec3 b);

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quat identity() { return {}; }
  // Rotation by Euler angles in degrees: about Z first, then X, then Y.
  static Quat euler(Vec3 degrees);
  static Quat euler(float x, float y, float z) { return euler({x, y, z}); }
  static Quat angleAxis(float degrees, Vec3 axis);
  // Rotation that turns +Z to `forward` with its up as near `up` as possible.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  static Quat fromToRotation(Vec3 from, Vec3 to);
  static Quat slerp(Quat a, Quat b, float t);
  // Turns from `a` towards `b` by at most `maxDegrees`.
  static Quat rotateTowards(Quat a, Quat b, float maxDegrees);

  // Euler angles in degrees, each in [0, 360), the inverse of euler().
  Vec3 eulerAngles() const;
  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const;
  constexpr bool operator==(const Quat&) const = default;

  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
};

inline float dot(Quat a, Quat b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Angle between two rotations in degrees.
float angleBetween(Quat a, Quat b);

// An affine map as its three axes and origin: p maps to x * p.x + y * p.y + z * p.z + origin.
struct Affine {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, origin;
  Vec3 point(Vec3 p) const { return x * p.x + y * p.y + z * p.z + origin; }
  Vec3 vector(Vec3 v) const { return x * v.x + y * v.y + z * v.z; }
  // This map after `inner`: (a * b).point(p) == a.point(b.point(p)).
  Affine operator*(const Affine& inner) const {
    return {vector(inner.x), vector(inner.y), vector(inner.z), point(inner.origin)};
  }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

inline float clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline float clamp01(float v) {
  return clamp(v, 0.0f, 1.0f);
}
inline float lerpf(float a, float b, float t) {
  return a + (b - a) * t;
}
inline Color lerp(Color a, Color b, float t) {
  return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
}
// Angle difference in degrees, -180 to 180.
float deltaAngle(float current, float target);

}  // namespace kostka
