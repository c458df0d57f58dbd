// The game in the browser: the same world, engine systems, drawing and SDL input and sound as
// the game window, on the browser's animation frames. Each frame runs the fixed 1/60 s game
// steps that keep up with real time and draws once. The profile lives in /profile, a folder
// the page keeps in IndexedDB (pre.js), copied there after each write of the profile file.
// The room and chat services are the ones of the server the page came from, over WebSocket.
//
// kostka_query(TEXT) answers one query of the scenario runner's language as JSON
// ({"value": V} or {"error": "..."}): the hook the browser tests read the game through.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "app/sim/query.h"
#include "app/systems.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_context.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_input.h"
#include "engine/ui/input.h"
#include "engine/world.h"

extern "C" void kostka_bring_sound_helpers();  // library.js

namespace kostka::app {
namespace {

constexpr float kFrameStep = 1.0f / 60.0f;
constexpr const char* kProfileFile = "/profile/profile.db";

EM_JS(char*, pageHostName, (), { return stringToNewUTF8(location.hostname || "127.0.0.1"); });
EM_JS(int, pagePort, (), {
  if (location.port) return Number(location.port);
  return location.protocol == "https:" ? 443 : 80;
});
EM_JS(void, saveProfileToBrowser, (), { Module.kostkaSaveProfile(); });
EM_JS(void, announceMenu, (), { Module.kostkaReady = true; });
// A page opened with "?figures" says how long the game steps take (tools/browser_figures.mjs);
// with "?figures=batched" it runs them four at a time, every fourth animation frame (the game
// still keeps real time), and says what the steps after a batch's first take.
EM_JS(int, figuresWanted, (), {
  if (location.search.indexOf("figures=batched") >= 0) return 2;
  return location.search.indexOf("figures") >= 0 ? 1 : 0;
});
constexpr int kBatch = 4;

// The page's server is the room and chat service, on its own port; set unless the page set it.
void pointServicesAtPage() {
  char* host = pageHostName();
  const std::string port = std::to_string(pagePort());
  for (const char* name : {"KOSTKA_ROOM_SERVER", "KOSTKA_CHAT_SERVER"}) setenv(name, host, 0);
  for (const char* name : {"KOSTKA_ROOM_PORT", "KOSTKA_CHAT_PORT", "KOSTKA_ROOM_HTTP_PORT"})
    setenv(name, port.c_str(), 0);
  std::free(host);
  setenv("KOSTKA_PROFILE", kProfileFile, 0);
  setenv("KOSTKA_CONTENT", "/content", 0);
}

struct Game {
  GlWindow window;
  SdlAudio audio;
  bool audioOn = false;
  std::unique_ptr<FrameDrawer> drawer;
  std::unique_ptr<ProfileStore> profile;
  World world;
  std::unique_ptr<SdlInputFeed> feed;
  double last = 0;
  double behind = 0;
  bool ready = false;
  bool sizeChanged = true;  // the page was resized since the canvas's size was last read
  int framesSinceSizeRead = 0;
  bool figures = false;
  bool batched = false;  // the figures' steps run kBatch at a time
  double stepMs = 0;     // the counted steps' time since the last figures line
  double firstMs = 0;    // batched: the batches' first steps' time
  int steps = 0;
  std::string figuresScene;  // the scene the figures are of; a new one starts them again
  int settling = 0;          // steps left before they count (the scene's first second)
};

Game* game = nullptr;

// The canvas fills the page: the window follows its size in CSS pixels. Reading it makes the
// browser work out the page's layout, so it is read when the page says it was resized (or
// turned, or went full screen), and twice a second in case a change came without an event.
void followCanvas(Game& g) {
  if (!g.sizeChanged && ++g.framesSinceSizeRead < 30) return;
  g.sizeChanged = false;
  g.framesSinceSizeRead = 0;
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  int w = std::max(64, int(cssW)), h = std::max(64, int(cssH));
  int ww = 0, wh = 0;
  SDL_GetWindowSize(g.window.window(), &ww, &wh);
  if (w != ww || h != wh) {
    SDL_SetWindowSize(g.window.window(), w, h);
    g.feed->resized();
  }
}

// The figures leave out a scene's first second (its loading and the navigation mesh's build in
// the first step): what they say is the steady game step, as `kostka sim` is measured. `ms`
// holds each step's time; batched, a batch's first step is counted apart from the others.
void countFigures(Game& g, const double* ms, int steps) {
  if (g.world.sceneName() != g.figuresScene) {
    g.figuresScene = g.world.sceneName();
    g.settling = 60;
    g.stepMs = g.firstMs = 0;
    g.steps = 0;
  }
  if (g.settling > 0) {
    g.settling -= steps;
    return;
  }
  for (int i = 0; i < steps; ++i) (g.batched && i == 0 ? g.firstMs : g.stepMs) += ms[i];
  if ((g.steps += steps) < 600) return;
  if (g.batched) {
    const int batches = g.steps / kBatch;
    std::printf(
        "kostka: game step %.3f ms per frame over %d frames in '%s' (in batches of %d; "
        "a batch's first step %.3f ms)\n",
        g.stepMs / (g.steps - batches), g.steps, g.figuresScene.c_str(), kBatch,
        g.firstMs / batches);
  } else {
    std::printf("kostka: game step %.3f ms per frame over %d frames in '%s'\n", g.stepMs / g.steps,
                g.steps, g.figuresScene.c_str());
  }
  g.stepMs = g.firstMs = 0;
  g.steps = 0;
}

void frame(void*) {
  Game& g = *game;
  followCanvas(g);
  SDL_Event e;
  while (SDL_PollEvent(&e)) g.feed->handle(e);

  // Fixed steps at real time; after a stall (a hidden tab) slow down rather than spiral.
  const double now = emscripten_get_now() / 1000.0;
  g.behind += now - g.last;
  g.last = now;
  int steps = int(g.behind / kFrameStep);
  if (g.batched && steps < kBatch) return;
  if (steps > 4) {
    steps = 4;
    g.behind = 0;
  }
  g.behind -= steps * kFrameStep;
  if (steps == 0) return;
  double stepMs[4];
  for (int i = 0; i < steps; ++i) {
    const double stepStart = emscripten_get_now();
    g.world.step(kFrameStep);
    stepMs[i] = emscripten_get_now() - stepStart;
  }
  if (g.figures) countFigures(g, stepMs, steps);
  g.feed->afterFrame();

  int w = 0, h = 0;
  g.window.size(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.drawer->draw(g.world, w, h, g.world.clock().time);
  if (!g.ready) {
    g.ready = true;
    announceMenu();
  }
}

int start() {
  pointServicesAtPage();
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log::error("cannot start SDL: {}", SDL_GetError());
    return 1;
  }
  game = new Game();
  Game& g = *game;
  std::string error;
  double cssW = 1280, cssH = 720;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  if (!g.window.open("Kostka", std::max(64, int(cssW)), std::max(64, int(cssH)), true, true,
                     &error)) {
    log::error("{}", error);
    return 1;
  }
  // The browser lets sound start only after the player's first touch; SDL resumes it then.
  kostka_bring_sound_helpers();
  std::string audioError;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && g.audio.open(&audioError)) {
    g.audioOn = true;
    setAudioOutput(&g.audio);
  } else {
    log::info("no sound ({}): playing without sound",
              audioError.empty() ? SDL_GetError() : audioError);
  }
  g.drawer = std::make_unique<FrameDrawer>();
  if (!g.drawer->init(&error)) {
    log::error("cannot draw: {}", error);
    return 1;
  }
  g.profile = std::make_unique<ProfileStore>(ProfileStore::defaultFile());
  if (!g.profile->persistent())
    log::warning("the profile is kept for this visit only: {}", g.profile->openError());
  g.profile->onWritten(saveProfileToBrowser);
  g.world.setProfile(g.profile.get());
  installEngineSystems(g.world);
  g.feed = std::make_unique<SdlInputFeed>(g.window.window(), g.world);
  g.feed->resized();
  input(g.world).reset();
  g.world.random().setSeed(std::random_device{}());
  if (!g.world.loadScene(0)) return 1;
  g.last = emscripten_get_now() / 1000.0;
  g.figures = figuresWanted() > 0;
  g.batched = figuresWanted() == 2;
  // A tab being closed or hidden keeps what the player did up to now.
  emscripten_set_visibilitychange_callback(
      nullptr, false, [](int, const EmscriptenVisibilityChangeEvent* v, void*) -> EM_BOOL {
        if (v->hidden && game && game->profile) game->profile->flush();
        return EM_FALSE;
      });
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false,
                                 [](int, const EmscriptenUiEvent*, void*) -> EM_BOOL {
                                   game->sizeChanged = true;
                                   return EM_FALSE;
                                 });
  emscripten_set_fullscreenchange_callback(
      EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false,
      [](int, const EmscriptenFullscreenChangeEvent*, void*) -> EM_BOOL {
        game->sizeChanged = true;
        return EM_FALSE;
      });
  emscripten_set_main_loop_arg(frame, nullptr, 0, 1);
  return 0;
}

}  // namespace
}  // namespace kostka::app

extern "C" EMSCRIPTEN_KEEPALIVE const char* kostka_query(const char* text) {
  using namespace kostka;
  static std::string answer;
  sim::Json out = sim::Json::object();
  if (!app::game || !app::game->ready) {
    out["error"] = "the game has not started";
  } else {
    try {
      sim::Evaluator evaluator(app::game->world);
      sim::Result r = evaluator.evaluate(sim::parseQuery(text ? text : ""));
      out["value"] = r ? *r : sim::Json();
    } catch (const std::exception& e) {
      out["error"] = e.what();
    }
  }
  answer = out.dump();
  return answer.c_str();
}

int main() {
  return kostka::app::start();
}
