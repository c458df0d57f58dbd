/*
 * Holds at most one pointer ray for the whole program and returns it for screen points close to
 * its own.
 */
#include "engine/pointer_ray.h"

#include <cmath>

namespace kostka {
namespace {
std::optional<PointerRay>& slot() {
  static std::optional<PointerRay> r;
  return r;
}
}  // namespace

void setPointerRay(const PointerRay& ray) {
  PointerRay r = ray;
  r.direction = r.direction.normalized();
  slot() = r;
}

void clearPointerRay() {
  slot().reset();
}

std::optional<PointerRay> pointerRayAt(Vec3 screen) {
  const auto& r = slot();
  // Each axis is compared separately, and z plays no part.
  if (!r || std::fabs(r->screen.x - screen.x) > 0.5f || std::fabs(r->screen.y - screen.y) > 0.5f)
    return std::nullopt;
  return r;
}

}  // namespace kostka
