#include "app/systems.h"

#include "bridge/network.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::app {

namespace {

// Every tap on a button or a toggle clicks, through one source kept across scene loads.
void click(GameObject& tapped) {
  World& w = tapped.world();
  GameObject* source = w.find("UiKlik");
  if (!source) {
    source = &w.create("UiKlik");
    source->add<AudioSource>().volume = 0.6f;
    w.keepAcrossLoads(*source);
  }
  if (AudioSource* a = source->component<AudioSource>()) a->playOnce({"00_klik"});
}

}  // namespace

void installEngineSystems(World& world) {
  installPhysics(world);
  installNavigation(world);
  installUi(world);
  installRendering(world);
  Network::of(world);
  setTapFeedback(world, click);
}

}  // namespace kostka::app
