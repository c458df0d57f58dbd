#pragma once
// A touch that stands for an exact world ray. The scenario runner taps the world by giving a
// ray instead of setting up a camera: it sends the touch at the screen point where the main
// camera sees the ray, and sets this override, so that the main camera's ray through that
// screen point is exactly the given ray while the override holds (Camera::screenPointToRay
// asks pointerRayAt first).
#include <optional>

#include "engine/math.h"

namespace kostka {

struct PointerRay {
  Vec3 screen;     // the touch's screen point (pixels, origin bottom left)
  Vec3 origin;     // the ray it stands for
  Vec3 direction;  // unit length
};

class World;

// Each world has its own override.
void setPointerRay(World& world, const PointerRay& ray);
void clearPointerRay(World& world);
// The override when `screen` is its screen point (within half a pixel), else nothing.
std::optional<PointerRay> pointerRayAt(World& world, Vec3 screen);

}  // namespace kostka
