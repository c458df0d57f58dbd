#pragma once
// A perspective camera: projection from the field of view and the screen's aspect,
// world-to-screen and back, rays through screen points, and whether a box is in view. Screen
// points are pixels, origin bottom left; +Z is forward, +X right, +Y up, as everywhere.
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace kostka {

struct ScreenRay {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box in world space.
struct WorldBox {
  Vec3 center;
  Vec3 halfSize;
  Vec3 min() const { return center - halfSize; }
  Vec3 max() const { return center + halfSize; }
};

// A 4x4 matrix, column-major (OpenGL order): m[column * 4 + row].
struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Matrix4 operator*(const Matrix4& o) const;
  // Transforms a point (w = 1) and divides by w.
  Vec3 transformPoint(Vec3 p) const;
};

// A camera's view volume as six planes in world space, taken once and tested against many
// boxes: inside a plane where dot(normal, p) + offset is at least 0.
struct Frustum {
  Vec3 normal[6];
  Vec3 absNormal[6];  // the normals' components made positive
  float offset[6] = {};
  // Whether any part of the box lies inside: it is out only when wholly outside one plane.
  // Inline and without early outs: the visibility check runs it for every renderer.
  bool sees(const WorldBox& box) const {
    // The corner furthest inside each plane decides: a box is out when even that one is
    // outside.
    bool in = true;
    for (int i = 0; i < 6; ++i) {
      float reach = absNormal[i].x * box.halfSize.x + absNormal[i].y * box.halfSize.y +
                    absNormal[i].z * box.halfSize.z;
      in &= !(dot(normal[i], box.center) + offset[i] + reach < 0);
    }
    return in;
  }
  // Whether the whole box lies inside.
  bool holds(const WorldBox& box) const {
    bool in = true;
    for (int i = 0; i < 6; ++i) {
      float reach = absNormal[i].x * box.halfSize.x + absNormal[i].y * box.halfSize.y +
                    absNormal[i].z * box.halfSize.z;
      in &= dot(normal[i], box.center) + offset[i] - reach >= 0;
    }
    return in;
  }
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearPlane = 0.3f;
  float farPlane = 1000;
  Color background{0.45f, 0.65f, 0.9f, 1};
  int depth = 0;         // cameras draw in depth order
  int cullingMask = -1;  // layers drawn

  // Width over height of the screen.
  float aspect() const;
  // x, y in screen pixels; z the distance in front of the camera along its forward axis
  // (negative behind it).
  Vec3 worldToScreen(Vec3 world) const;
  // A screen point at a distance z in front of the camera.
  Vec3 screenToWorld(Vec3 screen) const;
  // The ray from the camera through a screen point.
  ScreenRay screenPointToRay(Vec3 screen) const;
  // Whether any part of a box lies inside the view volume.
  bool sees(const WorldBox& box) const;
  // The view volume where the camera stands now.
  Frustum frustum() const;

  // For the renderer: world to camera (looking down -Z, as OpenGL expects) and projection.
  Matrix4 viewMatrix() const;
  Matrix4 projectionMatrix() const;

  void activated() override;
  void deactivated() override;
  // The camera tagged "MainCamera" if enabled and active, else the first live camera.
  static Camera* main(World& world);
  // Live, enabled cameras in depth order.
  static std::vector<Camera*> all(World& world);
};

// Whether any live camera sees the box.
bool seenByAnyCamera(World& world, const WorldBox& box);

}  // namespace kostka
