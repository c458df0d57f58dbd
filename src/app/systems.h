#pragma once
// The engine systems every way of running the game installs into its world, once, before the
// first scene loads: physics, navigation, the UI (input, layout, pointer events) and the
// renderer list (visibility; the window also draws it).
namespace kostka {
class World;
}

namespace kostka::app {

void installEngineSystems(World& world);

}  // namespace kostka::app
