#include "app/systems.h"

#include "engine/nav/navigation.h"
#include "engine/net/network.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"

namespace kostka::app {

void installEngineSystems(World& world) {
  installPhysics(world);
  installNavigation(world);
  installUi(world);
  installRendering(world);
  Network::of(world);
}

}  // namespace kostka::app
