// Frame cost of a campaign level at its busiest: many armed enemies engaged at once, chasing a
// moving player over the navigation mesh and shooting at it (agents, ray casts, scheduled
// calls, trigger spheres), on the shipped enemy templates; and the same level with many placed
// blocks that never move (colliders and renderers), seen by a camera that follows the player.
// The time per iteration is the frame's cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/nav/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/enemies/przeciwnikCtrl.h"

namespace {

using namespace kostka;
using game::przeciwnikCtrl;
using game::zachowniePrzeciwnika;
using game::globalData::dane;

constexpr float kFrame = 1 / 60.0f;

struct Level {
  World world;
  GameObject* gracz = nullptr;
  GameObject* kamera = nullptr;
  float czas = 0;

  Level(int enemies, bool spheres, int blocks = 0) {
    installPhysics(world);
    installNavigation(world);
    installRendering(world);
    GameObject& ground = world.create("Ground");
    ground.transform().setPosition({0, -1, 0});
    ground.add<BoxCollider>().setSize({300, 2, 300});

    gracz = &world.create("Gracz");
    gracz->tag = "Player";
    gracz->transform().setPosition({0, 1, 0});
    auto& capsule = gracz->add<CapsuleCollider>();
    capsule.setRadius(0.4f);
    capsule.setHeight(2);
    dane::postacGlowna = gracz;
    dane::hpWartosc = 1 << 30;
    kamera = &world.create("Kamera");
    kamera->tag = "MainCamera";
    kamera->add<Camera>().farPlane = 300;

    // A built field of unit blocks round the arena, a square of them per layer, as the sandbox
    // leaves behind: every one a static collider and a renderer.
    const int side = 100;
    for (int i = 0; i < blocks; ++i) {
      int layer = i / (side * side), cell = i % (side * side);
      GameObject& b = world.create("c_trawa_klocek");
      b.tag = "c_trawa_klocek";
      b.transform().setPosition(
          {-150 + 0.5f + float(cell % side), 0.5f + float(layer), 60 + float(cell / side)});
      b.add<BoxCollider>();
      b.add<Renderer>();
    }

    // Rings of enemies round the player, every one after it from the first frame.
    for (int i = 0; i < enemies; ++i) {
      float angle = float(i) * 2.399963f;  // golden angle: an even spread
      float r = 12 + 30 * std::sqrt(float(i) / float(enemies));
      Vec3 p{r * std::sin(angle), 0, r * std::cos(angle)};
      GameObject* e = world.instantiate("przeciwnicy/zolnierz_m16", p, Quat::lookRotation(-p));
      if (!e) continue;
      e->name = "zolnierz_" + std::to_string(i);
      auto* c = e->component<przeciwnikCtrl>();
      if (!c) continue;
      c->mojeZachownie = zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy;
      // Engaged from the start, they need no sphere to notice the player: without it the
      // figure shows what the trigger spheres cost.
      if (!spheres && c->sphere) world.destroy(*c->sphere);
    }
    world.step(kFrame);
  }

  void frame() {
    // The player runs in a circle, so the chase never settles.
    czas += kFrame;
    Vec3 p{8 * std::sin(czas * 0.5f), 1, 8 * std::cos(czas * 0.5f)};
    gracz->transform().setPosition(p);
    kamera->transform().setPositionAndRotation(p + Vec3{0, 3, -6},
                                               Quat::lookRotation(Vec3{0, -0.3f, 1}));
    dane::hpWartosc = 1 << 30;
    world.step(kFrame);
  }
};

void LevelWithEngagedEnemies(benchmark::State& state) {
  const int n = int(state.range(0));
  Level level(n, state.range(1) != 0, int(state.range(2)));
  // Let them get going: paths found, fire schedules running.
  for (int i = 0; i < 120; ++i) level.frame();
  for (auto _ : state) level.frame();
  state.counters["enemies"] = double(level.world.findAllOfType<przeciwnikCtrl>().size());
  state.counters["agents_on_mesh"] = [&] {
    int on = 0;
    for (auto* a : level.world.findAllOfType<NavAgent>()) on += a->isOnNavMesh() ? 1 : 0;
    return double(on);
  }();
  dane::postacGlowna.reset();
}
// Arguments: enemies, trigger spheres on (1) or off (0), placed blocks.
BENCHMARK(LevelWithEngagedEnemies)
    ->ArgNames({"enemies", "spheres", "blocks"})
    ->Args({50, 1, 0})
    ->Args({200, 1, 0})
    ->Args({200, 0, 0})
    ->Args({0, 1, 20000})
    ->Args({200, 1, 20000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
