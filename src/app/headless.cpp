// `kostka headless`: the game without a window, at 60 frames per second of game time.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/command.h"
#include "app/systems.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/world.h"

namespace kostka::app {
namespace {

struct HeadlessOptions {
  double seconds = 10;
  std::string scene;
};

int runHeadless(const HeadlessOptions& options) {
  World world;
  installEngineSystems(world);
  ProfileStore profile(ProfileStore::defaultFile());
  world.setProfile(&profile);
  bool loaded = options.scene.empty() ? world.loadScene(0) : world.loadScene(options.scene);
  if (!loaded) return 1;
  std::printf("kostka: running the headless game on scene '%s' for %.0f s of game time\n",
              world.sceneName().c_str(), options.seconds);
  // Adding 0.5 rounds to the nearest frame: 0.51 s is 30.6 frames and runs 31. Each step has the
  // same fixed length, so the count follows from game time and not from the clock.
  const int frames = int(options.seconds * 60 + 0.5);
  for (int i = 0; i < frames; ++i) world.step(1.0f / 60.0f);
  std::printf("kostka: stopped after %d frames in scene '%s'\n", frames, world.sceneName().c_str());
  // The world is cleared before the flush, so that whatever reaches the profile while the scene is
  // taken down is still covered by it. A failed flush makes the exit status 1.
  world.clear();
  if (!profile.flush()) {
    std::fprintf(stderr, "kostka: %s\n", profile.lossReport().c_str());
    return 1;
  }
  return 0;
}

// At namespace scope because CLI11 keeps references to these fields and fills them while parsing,
// after configure has returned.
HeadlessOptions options;

void configure(CLI::App& cmd) {
  cmd.add_option("--seconds", options.seconds, "Seconds of game time to run");
  cmd.add_option("--scene", options.scene, "Scene to start in (default: build index 0)");
}

const bool registered = registerCommand(
    {"headless", "Run the game without a window", configure, [] { return runHeadless(options); }});

}  // namespace
}  // namespace kostka::app
