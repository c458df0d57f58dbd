/*
 * Keeps the constant table of vehicle kinds and searches it by tag, once for a vehicle's root and
 * once for its hit colliders.
 */
#include "game/vehicles/rodzajePojazdow.h"

#include <array>

#include "engine/game_object.h"
#include "game/vehicles/carSetup.h"

namespace kostka::game {
namespace {

// The airplane has the same string in both tag columns, so its root passes both searches. The
// robot's wreck stays 15 s, the others' 0.5 s.
constexpr std::array kRodzaje{
    RodzajPojazdu{"car", "car_Col", false, 0.5f, &carSetup::wsiadzDoSamochodu,
                  &carSetup::wysiadzZSamochodu},
    RodzajPojazdu{"tank", "tank_Col", false, 0.5f, &carSetup::wsiadzDoCzolgu,
                  &carSetup::wysiadzZCzolgu},
    RodzajPojazdu{"robot", "maszyna", true, 15.0f, &carSetup::wsiadzDoRobota,
                  &carSetup::wysiadzZRobota},
    RodzajPojazdu{"airplane", "airplane", false, 0.5f, &carSetup::wsiadzDoSamolotu,
                  &carSetup::wysiadzZSamolotu},
};

}  // namespace

std::span<const RodzajPojazdu> rodzajePojazdow() {
  return kRodzaje;
}

// Expects the root itself: a child collider tagged "car_Col" gives nullptr.
const RodzajPojazdu* rodzajPojazdu(const GameObject& korzen) {
  for (const RodzajPojazdu& r : kRodzaje)
    if (korzen.compareTag(r.tag)) return &r;
  return nullptr;
}

bool kolizjaPojazdu(const GameObject& o) {
  for (const RodzajPojazdu& r : kRodzaje)
    if (o.compareTag(r.tagKolizji)) return true;
  return false;
}

}  // namespace kostka::game
