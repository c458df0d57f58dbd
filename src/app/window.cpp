// `kostka` without a subcommand: the game window. SDL2 opens it with an OpenGL 3.3 context; the
// world runs game frames of exactly 1/60 s, as many as keep up with real time, and the frame
// drawer draws the cameras' views, the UI and the overlay once per pass. Mouse, touch and
// keyboard go to the engine's input, sound to SDL's audio device. `--screenshot FILE --frames
// N` runs N frames, writes the last one as a PNG and exits (for tests and bug reports);
// `--record FILE.json` writes the session as a scenario script for `kostka sim`.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "app/command.h"
#include "app/session_recorder.h"
#include "app/synthetic_events.h"
#include "app/systems.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_context.h"
#include "engine/render/renderer.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_input.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"

namespace kostka::app {
namespace {

struct WindowOptions {
  std::string screenshot;
  int frames = 0;
  std::string scene;
  int width = 1280;
  int height = 720;
  bool mute = false;
  std::string record;
  bool recordCheck = false;
  std::string events;
  uint64_t seed = 0;
  bool seedGiven = false;
};

WindowOptions options;
CLI::Option* seedOption = nullptr;

constexpr float kFrameStep = 1.0f / 60.0f;

void noDisplay(const char* why) {
  std::fprintf(stderr,
               "kostka: no display found, so the game window cannot open (%s).\n"
               "  To run the game without a window:   ./kostka headless [--scene NAME]\n"
               "  To run a scenario script headless:  ./kostka sim SCRIPT.json\n"
               "  To draw pictures without a display: ./kostka sim SCRIPT.json --render DIR\n",
               why);
}

int runWindow(const WindowOptions& opt) {
  const bool capturing = !opt.screenshot.empty();
  const int frames = capturing ? std::max(1, opt.frames) : opt.frames;
  if (opt.width < 64 || opt.height < 64 || opt.width > 8192 || opt.height > 8192) {
    std::fprintf(stderr, "kostka: window size %dx%d is out of range (64 to 8192)\n", opt.width,
                 opt.height);
    return 2;
  }
  // A recording that cannot be written is said before anything is played.
  SessionRecorder recorder;
  if (!opt.record.empty()) {
    std::string error;
    if (!recorder.open(opt.record, opt.recordCheck, error)) {
      std::fprintf(stderr, "kostka: %s\n", error.c_str());
      return 2;
    }
  }
  SyntheticEvents synthetic;
  if (!opt.events.empty()) {
    std::string error;
    if (!synthetic.load(opt.events, error)) {
      std::fprintf(stderr, "kostka: %s\n", error.c_str());
      return 2;
    }
  }
  // Touches stay touches; the mouse stays a mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
#ifdef __linux__
  // Without a display server SDL might try the console's graphics device; say it plainly.
  auto unset = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || !*v;
  };
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
    noDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 2;
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    noDisplay(SDL_GetError());
    return 2;
  }
  int status = 0;
  {
    GlWindow window;
    std::string error;
    if (!window.open("Kostka", opt.width, opt.height, true, !capturing, &error)) {
      noDisplay(error.c_str());
      SDL_Quit();
      return 2;
    }

    // Sound is a nicety: without a device the game plays on silently.
    SdlAudio audio;
    bool audioOn = false;
    if (!opt.mute && !capturing) {
      std::string audioError;
      // The sound library prints its own complaints when there is no sound card; the one
      // line below says it instead.
      int savedErr = dup(2), devnull = ::open("/dev/null", O_WRONLY);
      if (savedErr >= 0 && devnull >= 0) dup2(devnull, 2);
      bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && audio.open(&audioError);
      if (savedErr >= 0 && devnull >= 0) dup2(savedErr, 2);
      if (savedErr >= 0) close(savedErr);
      if (devnull >= 0) close(devnull);
      if (opened)
        audioOn = true;
      else
        log::info("no sound device ({}): playing without sound",
                  audioError.empty() ? SDL_GetError() : audioError);
    }
    if (audioOn) setAudioOutput(&audio);

    auto drawer = std::make_unique<FrameDrawer>();
    if (!drawer->init(&error)) {
      std::fprintf(stderr, "kostka: cannot draw: %s\n", error.c_str());
      status = 1;
    }

    ProfileStore profile(ProfileStore::defaultFile());
    World world;
    world.setProfile(&profile);
    installEngineSystems(world);
    SdlInputFeed feed(window.window(), world);
    feed.resized();
    input(world).reset();
    // Seeded and recorded, so that a replay draws the same numbers.
    const uint64_t seed = opt.seedGiven ? opt.seed : std::random_device{}();
    world.random().setSeed(seed);
    recorder.start(seed, profile, screenWidth(), screenHeight());

    if (status == 0) {
      bool loaded = opt.scene.empty() ? world.loadScene(0) : world.loadScene(opt.scene);
      if (!loaded) status = 1;
      recorder.startScene(world.sceneName());
    }
    if (recorder.active())
      input(world).watchFeed([&recorder](const FedInput& e) { recorder.fed(e); });

    Uint64 last = SDL_GetPerformanceCounter();
    const double tick = double(SDL_GetPerformanceFrequency());
    double behind = 0;
    int64_t gameFrames = 0;
    for (int frame = 0; status == 0;) {
      synthetic.pushDue(gameFrames, window.window());
      SDL_Event e;
      bool open = true;
      while (SDL_PollEvent(&e)) open = feed.handle(e) && open;
      recorder.screen(screenWidth(), screenHeight());
      if (!open) break;

      // Fixed frames at real time; pictures for tests run exactly one per drawn frame.
      Uint64 now = SDL_GetPerformanceCounter();
      behind += double(now - last) / tick;
      last = now;
      int steps = 1;
      if (!capturing) {
        steps = int(behind / kFrameStep);
        if (steps > 4) {
          steps = 4;  // a stall: slow down rather than spiral
          behind = 0;
        }
        behind -= steps * kFrameStep;
      }
      if (steps == 0) {
        // Ahead of real time: nothing new to draw yet.
        SDL_Delay(1);
        continue;
      }
      for (int i = 0; i < steps; ++i) {
        world.step(kFrameStep);
        ++gameFrames;
        recorder.frameDone(world);
      }
      feed.afterFrame();
      ++frame;

      int w = 0, h = 0;
      window.size(w, h);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      drawer->draw(world, w, h, world.clock().time);
      if (capturing && frame >= frames) {
        auto pixels = readPixels(0, 0, w, h);
        if (!writePng(opt.screenshot, w, h, pixels, &error)) {
          std::fprintf(stderr, "kostka: %s\n", error.c_str());
          status = 1;
        } else {
          std::printf("kostka: wrote %s (%dx%d) after %d frames of scene '%s'\n",
                      opt.screenshot.c_str(), w, h, frame, world.sceneName().c_str());
        }
        break;
      }
      window.swap();
      if (frames > 0 && frame >= frames) break;
    }

    input(world).watchFeed({});
    if (recorder.active() && recorder.recorded()) {
      std::string recordError;
      if (recorder.write(recordError)) {
        std::printf("kostka: recorded %lld frames in %s (replay: kostka sim %s)\n",
                    (long long)gameFrames, opt.record.c_str(), opt.record.c_str());
      } else {
        std::fprintf(stderr, "kostka: %s\n", recordError.c_str());
        if (status == 0) status = 1;
      }
    }
    setAudioOutput(nullptr);
    world.clear();
    if (!profile.flush()) {
      std::fprintf(stderr, "kostka: %s\n", profile.lossReport().c_str());
      if (status == 0) status = 1;
    }
    // GL objects go while the window's context is still there.
    drawer.reset();
    window.close();
  }
  SDL_Quit();
  return status;
}

void configure(CLI::App& app) {
  app.add_option("--screenshot", options.screenshot,
                 "Run some frames, write the last one to this PNG file and exit");
  app.add_option("--frames", options.frames,
                 "Frames to run before the screenshot (or before closing)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--scene", options.scene, "Scene to start in (default: build index 0)");
  app.add_option("--width", options.width, "Window width in pixels");
  app.add_option("--height", options.height, "Window height in pixels");
  app.add_flag("--mute", options.mute, "Play without sound");
  app.add_option("--record", options.record,
                 "Write the session to this file as a scenario script for `kostka sim`");
  app.add_flag("--record-check", options.recordCheck,
               "With --record: every second, check steps of the scene, the player's position, "
               "health and coins");
  app.add_option("--events", options.events,
                 "Play synthetic SDL events from this JSON file (scripted window sessions)");
  seedOption = app.add_option("--seed", options.seed,
                              "Seed of the random generator (default: a new one each run)");
}

const bool registered = registerCommand({"", "Run the game in a window", configure, [] {
                                           options.seedGiven =
                                               seedOption && seedOption->count() > 0;
                                           return runWindow(options);
                                         }});

}  // namespace
}  // namespace kostka::app
