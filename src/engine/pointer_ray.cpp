/*
 * Keeps at most one ray per world in a slot that setting overwrites, clearing empties and lookup
 * leaves in place.
 */
#include "engine/pointer_ray.h"

#include <cmath>

#include "engine/world_part.h"

namespace kostka {
namespace {
struct PointerRaySlot {
  std::optional<PointerRay> ray;
};

std::optional<PointerRay>& slot(World& world) {
  return worldPart<PointerRaySlot>(world).ray;
}
}  // namespace

void setPointerRay(World& world, const PointerRay& ray) {
  PointerRay r = ray;
  r.direction = r.direction.normalized();
  slot(world) = r;
}

void clearPointerRay(World& world) {
  slot(world).reset();
}

std::optional<PointerRay> pointerRayAt(World& world, Vec3 screen) {
  const auto& r = slot(world);
  // Each axis is tested alone and z is ignored; with a stored x of 100, 99.5 and 100.5 still
  // match.
  if (!r || std::fabs(r->screen.x - screen.x) > 0.5f || std::fabs(r->screen.y - screen.y) > 0.5f)
    return std::nullopt;
  return r;
}

}  // namespace kostka
