#pragma once
// The engine parts of the runner's world (physics, navigation, UI, rendering lists) and the
// runner's reach into them: UI element centres, the main camera's view of a ray, and the
// queries of UI elements, animations and audio sources.
#include <optional>
#include <string>

#include "app/sim/query.h"
#include "engine/math.h"

namespace kostka {
class World;
class GameObject;
}  // namespace kostka

namespace kostka::sim {

// Installs every engine system the game's scenes need, before the first scene loads.
void installSystems(World& world);
// Lays out the UI now, so that element rectangles are current.
void layoutUi(World& world);
// The screen point at the centre of a UI element; empty with `error` set when the object is
// no UI element.
std::optional<Vec3> elementCentre(GameObject& o, std::string& error);
// Where the main camera sees a ray: the screen point to touch for it.
Vec3 rayScreenPoint(World& world, Vec3 origin, Vec3 direction);
QueryHooks queryHooks();

}  // namespace kostka::sim
