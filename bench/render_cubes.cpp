// Drawing a built world: 20,000 placed cubes in view of the camera, under whatever GL the
// machine has (Mesa's software renderer on servers). The context is an offscreen one, so no
// display is needed; without any GL the benchmarks skip with the reason.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "engine/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/gl_context.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"

namespace {

using namespace kostka;

constexpr int kWidth = 1280, kHeight = 720;

// 100 x 100 cubes, two layers high, in four block colours, all in the camera's view.
void buildWorld(World& world, int layers) {
  installRendering(world);
  setScreenSize(kWidth, kHeight);
  GameObject& cam = world.create("Main Camera");
  cam.tag = "MainCamera";
  auto& camera = cam.add<Camera>();
  camera.farPlane = 400;
  cam.transform().setPosition({0, 70, -75});
  cam.transform().lookAt({0, 0, 8});
  const Color colours[4] = {
      {0.3f, 0.7f, 0.3f, 1}, {0.6f, 0.45f, 0.3f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.9f, 0.85f, 0.6f, 1}};
  GameObject& container = world.create("Swiat");
  for (int y = 0; y < layers; ++y)
    for (int z = 0; z < 100; ++z)
      for (int x = 0; x < 100; ++x) {
        GameObject& block = world.create("c_klocek", &container.transform());
        block.transform().setLocalPosition({float(x - 50), float(y), float(z - 50)});
        auto& r = block.add<Renderer>();
        r.color = colours[(x * 7 + z * 3 + y) % 4];
      }
  world.step(1.0f / 60.0f);
}

struct Gl {
  OffscreenContext context;
  RenderTarget target;
  std::unique_ptr<FrameDrawer> drawer;
  std::string error;

  bool open() {
    if (!context.open(&error)) return false;
    if (!target.create(kWidth, kHeight, &error)) return false;
    drawer = std::make_unique<FrameDrawer>();
    return drawer->init(&error);
  }
  ~Gl() {
    context.makeCurrent();
    drawer.reset();
  }
};

void DrawCubes(benchmark::State& state) {
  Gl gl;
  if (!gl.open()) {
    state.SkipWithError(("no OpenGL context to draw with: " + gl.error).c_str());
    return;
  }
  World world;
  buildWorld(world, int(state.range(0)));
  gl.target.bind();
  gl.drawer->draw(world, kWidth, kHeight, 0);
  glFinish();
  gl.drawer->scene().resetStats();
  for (auto _ : state) {
    gl.drawer->draw(world, kWidth, kHeight, 0);
    // Count the GPU's work too, not just handing it over.
    glFinish();
  }
  const auto& s = gl.drawer->scene().stats();
  double frames = double(state.iterations());
  state.counters["cubes_drawn"] = double(s.instances) / frames;
  state.counters["culled"] = double(s.culled) / frames;
  state.counters["draw_calls"] = double(s.drawCalls) / frames + gl.drawer->ui().drawCalls();
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(DrawCubes)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The frame itself with 20,000 renderers: keeping their bounds and who sees them, no drawing.
void FrameWithCubes(benchmark::State& state) {
  World world;
  buildWorld(world, 2);
  for (auto _ : state) world.step(1.0f / 60.0f);
  state.counters["renderers"] = double(world.system<RendererList>()->renderers().size());
}
BENCHMARK(FrameWithCubes)->Unit(benchmark::kMillisecond);

}  // namespace
