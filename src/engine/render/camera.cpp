/*
 * Converts between world space, camera space and screen pixels, builds the matrices and culling
 * planes for the same view, and keeps a list of active cameras per world. The conversions, planes
 * and projection all take their scale from focal(), so they must keep agreeing on it. Camera space
 * has +Z forward, and only viewMatrix() flips it for OpenGL. activated() and deactivated()
 * maintain the list; all() returns a filtered, sorted copy, from which main() picks.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/pointer_ray.h"
#include "engine/reflection.h"
#include "engine/ui/ui_types.h"
#include "engine/world_part.h"

namespace kostka {

namespace {

struct CameraList {
  std::vector<Camera*> cameras;  // in activation order
};

std::vector<Camera*>& cameraList(World& world) {
  return worldPart<CameraList>(world).cameras;
}

// Scales a camera-space height to the screen: 60 degrees gives 1 / tan(30°), about 1.73. The clamp
// keeps the tangent away from 0 and from its pole at 90 degrees.
float focal(float fovDegrees) {
  float half = clamp(fovDegrees, 1.0f, 179.0f) * 0.5f * kDegToRad;
  return 1.0f / std::tan(half);
}

}  // namespace

Matrix4 Matrix4::operator*(const Matrix4& o) const {
  Matrix4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      // Row of this by column of o, so the product applies o first.
      for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

Vec3 Matrix4::transformPoint(Vec3 p) const {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  // A point level with the eye has w near 0; this avoids dividing by zero.
  if (std::abs(w) < 1e-12f) w = 1e-12f;
  return {x / w, y / w, z / w};
}

float Camera::aspect() const {
  return screenWidth() / screenHeight();
}

Vec3 Camera::worldToScreen(Vec3 world) const {
  Vec3 c = transform().rotation().inverse() * (world - transform().position());
  float f = focal(fieldOfView);
  // Kept off zero on its own side, so the divisions below stay finite.
  float z = std::abs(c.z) < 1e-6f ? (c.z < 0 ? -1e-6f : 1e-6f) : c.z;
  float nx = c.x * f / aspect() / z;
  float ny = c.y * f / z;
  // Behind the camera x and y come out mirrored, so callers must check the sign of z, which is
  // returned unadjusted.
  return {(nx + 1) * 0.5f * screenWidth(), (ny + 1) * 0.5f * screenHeight(), c.z};
}

Vec3 Camera::screenToWorld(Vec3 s) const {
  float f = focal(fieldOfView);
  float nx = s.x / screenWidth() * 2 - 1;
  float ny = s.y / screenHeight() * 2 - 1;
  // Undoes the division by depth in worldToScreen(); at z = 0 every screen point gives the
  // camera's own position.
  Vec3 c{nx * aspect() / f * s.z, ny / f * s.z, s.z};
  return transform().position() + transform().rotation() * c;
}

ScreenRay Camera::screenPointToRay(Vec3 s) const {
  // A tool's touch that stands for an exact world ray (see pointer_ray.h).
  if (this == Camera::main(world()))
    if (auto r = pointerRayAt(world(), s)) return {r->origin, r->direction};
  // The ray starts on the near plane, not at the eye. nearPlane must not be 0, or both points
  // coincide and leave no direction.
  Vec3 start = screenToWorld({s.x, s.y, nearPlane});
  Vec3 dir = (start - transform().position()).normalized();
  return {start, dir};
}

Frustum Camera::frustum() const {
  Quat rot = transform().rotation();
  Vec3 eye = transform().position();
  float f = focal(fieldOfView), a = aspect();
  // The planes in camera space (normal, offset), then turned and moved into world space.
  const Vec3 normals[6] = {{0, 0, 1},      {0, 0, -1}, {f / a, 0, 1},
                           {-f / a, 0, 1}, {0, f, 1},  {0, -f, 1}};
  // The side planes pass through the eye, hence 0. Their normals are not unit length, which is
  // harmless because the box tests use only the sign of the sum.
  const float offsets[6] = {-nearPlane, farPlane, 0, 0, 0, 0};
  Frustum out;
  for (int i = 0; i < 6; ++i) {
    out.normal[i] = rot * normals[i];
    out.absNormal[i] = {std::fabs(out.normal[i].x), std::fabs(out.normal[i].y),
                        std::fabs(out.normal[i].z)};
    out.offset[i] = offsets[i] - dot(out.normal[i], eye);
  }
  return out;
}

bool Camera::sees(const WorldBox& box) const {
  return frustum().sees(box);
}

Matrix4 Camera::viewMatrix() const {
  // World to camera space, then z negated: OpenGL's camera looks down -Z. The flip also
  // mirrors the winding of triangles, which the renderer takes into account.
  Quat inv = transform().rotation().inverse();
  Vec3 eye = transform().position();
  Vec3 ax = inv * Vec3::right(), ay = inv * Vec3::up(), az = inv * Vec3::forward();
  // The rotated, negated eye position, so that the eye itself lands on the origin.
  Vec3 t = inv * (Vec3{} - eye);
  Matrix4 v;
  // Column j holds the image of world axis j.
  v.m[0] = ax.x, v.m[1] = ax.y, v.m[2] = -ax.z, v.m[3] = 0;
  v.m[4] = ay.x, v.m[5] = ay.y, v.m[6] = -ay.z, v.m[7] = 0;
  v.m[8] = az.x, v.m[9] = az.y, v.m[10] = -az.z, v.m[11] = 0;
  v.m[12] = t.x, v.m[13] = t.y, v.m[14] = -t.z, v.m[15] = 1;
  return v;
}

Matrix4 Camera::projectionMatrix() const {
  float f = focal(fieldOfView), a = aspect(), n = nearPlane, fa = farPlane;
  Matrix4 p;
  for (float& x : p.m) x = 0;
  p.m[0] = f / a;
  p.m[5] = f;
  // Maps depth to -1 at the near plane and 1 at the far plane after the division by w, which the
  // -1 below makes the distance in front.
  p.m[10] = (fa + n) / (n - fa);
  p.m[11] = -1;
  p.m[14] = 2 * fa * n / (n - fa);
  return p;
}

void Camera::activated() {
  auto& list = cameraList(world());
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::deactivated() {
  std::erase(cameraList(world()), this);
}

std::vector<Camera*> Camera::all(World& world) {
  std::vector<Camera*> out;
  for (Camera* c : cameraList(world))
    if (c->isActiveAndEnabled()) out.push_back(c);
  // Stable, so cameras of equal depth stay in activation order and main() falls back to the same
  // one each time.
  std::stable_sort(out.begin(), out.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

Camera* Camera::main(World& world) {
  auto list = all(world);
  for (Camera* c : list)
    if (c->gameObject().compareTag("MainCamera")) return c;
  return list.empty() ? nullptr : list.front();
}

// Each call sorts the cameras and rebuilds their planes; for many boxes, take frustum() once and
// test against that.
bool seenByAnyCamera(World& world, const WorldBox& box) {
  for (Camera* c : Camera::all(world))
    if (c->sees(box)) return true;
  return false;
}

KOSTKA_REGISTER(Camera) {
  t.field("fieldOfView", &Camera::fieldOfView);
  t.field("nearPlane", &Camera::nearPlane);
  t.field("farPlane", &Camera::farPlane);
  t.field("background", &Camera::background);
  t.field("depth", &Camera::depth);
  t.field("cullingMask", &Camera::cullingMask);
}

}  // namespace kostka
