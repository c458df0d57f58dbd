// Frame cost of a campaign level at its busiest: many armed enemies engaged at once, chasing a
// moving player over the navigation mesh and shooting at it (agents, ray casts, scheduled
// calls, trigger spheres), on the shipped enemy templates; and the same level with many placed
// blocks that never move (colliders and renderers), seen by a camera that follows the player.
// The time per iteration is the frame's cost. The "Lvl1" rows load the level's own scene (its
// player, camera, scripts and level objects) and bring the enemies into it, with and without a
// saved sandbox world of 20,000 pieces; and for the 20 enemies nearest the player, how long
// they take to close in and how much their heading wavers, with the crowd's level of detail
// on and off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/nav/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"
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
    dane::of(world).postacGlowna = gracz;
    dane::of(world).hpWartosc = 1 << 30;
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
    dane::of(world).hpWartosc = 1 << 30;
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
  dane::of(level.world).postacGlowna.reset();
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

// "Lvl1" as the game loads it, with the enemies brought in round the player and a saved
// sandbox world of `pieces` loaded into it (a built block north of the arena, 14 layers of
// 80 x 18).
struct Lvl1 {
  ProfileStore profile{":memory:"};
  World world;
  GameObject* gracz = nullptr;
  Vec3 start;
  float czas = 0;

  Lvl1(int enemies, int pieces, bool detail) {
    world.random().setSeed(1);
    std::vector<game::zapisSwiata::Rekord> built;
    for (int i = 0; i < pieces; ++i) {
      int x = i % 80, z = (i / 80) % 18, y = i / (80 * 18);
      built.push_back(
          {"c_trawa_klocek",
           {-98.75f + 2.5f * float(x), 1.25f + 2.5f * float(y), 52.5f + 2.5f * float(z)},
           0});
    }
    world.setProfile(&profile);
    installPhysics(world);
    installNavigation(world).setLevelOfDetail(detail);
    installUi(world);
    installRendering(world);
    setScreenSize(1280, 720);
    world.loadScene("Lvl1");
    // The level keeps no saved world of its own: the pieces are saved, then loaded and combined
    // under a container of their own as the yard loads its saved world (once, before the
    // frames that count).
    game::zapiszDane* zapis = pieces > 0 ? &world.create("Swiat").add<game::zapiszDane>() : nullptr;
    world.step(kFrame);
    if (zapis) {
      game::zapisSwiata::zapisz(profile, built);
      zapis->zaladujDane();
      zapis->infoUpdate();
    }
    gracz = dane::of(world).postacGlowna.get();
    if (!gracz) return;
    start = gracz->transform().position();
    for (int i = 0; i < enemies; ++i) {
      float angle = float(i) * 2.399963f;
      float r = 12 + 30 * std::sqrt(float(i) / float(enemies));
      Vec3 off{r * std::sin(angle), 0, r * std::cos(angle)};
      GameObject* e = world.instantiate("przeciwnicy/zolnierz_m16", start + off - Vec3{0, 1, 0},
                                        Quat::lookRotation(-off));
      if (!e) continue;
      if (auto* c = e->component<przeciwnikCtrl>())
        c->mojeZachownie = zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy;
    }
    world.step(kFrame);
  }
  ~Lvl1() { dane::of(world).postacGlowna.reset(); }

  void frame() {
    // The player runs in a circle round where it started, looking where it goes.
    czas += kFrame;
    float a = czas * 0.5f;
    if (gracz)
      gracz->transform().setPositionAndRotation(start + Vec3{8 * std::sin(a), 0, 8 * std::cos(a)},
                                                Quat::lookRotation({std::cos(a), 0, -std::sin(a)}));
    dane::of(world).hpWartosc = 1 << 30;
    world.step(kFrame);
  }
};

void Lvl1WithEngagedEnemies(benchmark::State& state) {
  Lvl1 level(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
  for (int i = 0; i < 120; ++i) level.frame();
  for (auto _ : state) level.frame();
  state.counters["enemies"] = double(level.world.findAllOfType<przeciwnikCtrl>().size());
  state.counters["reduced_agents"] = double(navigation(level.world).reducedAgents());
  state.counters["pieces"] = double(level.world.findAllWithTag("c_trawa_klocek").size());
}
// Arguments: enemies, pieces of the saved world, the crowd's level of detail on (1) or off (0).
BENCHMARK(Lvl1WithEngagedEnemies)
    ->ArgNames({"enemies", "pieces", "detail"})
    ->Args({0, 0, 1})
    ->Args({200, 0, 0})
    ->Args({200, 0, 1})
    ->Args({200, 20000, 0})
    ->Args({200, 20000, 1})
    ->Unit(benchmark::kMicrosecond);

// The 20 enemies nearest the player over 10 s of the chase: the mean time until each first
// stands within its stopping distance (plus a unit) of the player, and its heading jitter, the
// mean change from frame to frame of its turn per frame, in degrees.
void Lvl1NearestCloseIn(benchmark::State& state) {
  constexpr int kNearest = 20, kFrames = 600;
  double closeIn = 0, jitter = 0;
  for (auto _ : state) {
    Lvl1 level(200, 0, state.range(0) != 0);
    std::vector<NavAgent*> agents;
    for (auto* a : level.world.findAllOfType<NavAgent>()) agents.push_back(a);
    auto flat = [](Vec3 v) { return Vec3{v.x, 0, v.z}; };
    std::sort(agents.begin(), agents.end(), [&](NavAgent* x, NavAgent* y) {
      return distance(flat(x->transform().position()), flat(level.start)) <
             distance(flat(y->transform().position()), flat(level.start));
    });
    agents.resize(std::min<size_t>(agents.size(), kNearest));
    std::vector<float> reached(agents.size(), kFrames * kFrame), lastYaw(agents.size()),
        lastTurn(agents.size());
    std::vector<double> wobble(agents.size());
    std::vector<int> counted(agents.size());
    for (int f = 0; f < kFrames; ++f) {
      level.frame();
      Vec3 player = flat(level.gracz->transform().position());
      for (size_t i = 0; i < agents.size(); ++i) {
        NavAgent* a = agents[i];
        Vec3 at = flat(a->transform().position());
        if (reached[i] == kFrames * kFrame && distance(at, player) <= a->stoppingDistance + 1)
          reached[i] = float(f + 1) * kFrame;
        Vec3 ahead = a->transform().rotation() * Vec3{0, 0, 1};
        float yaw = std::atan2(ahead.x, ahead.z) * 57.29578f;
        float turn = std::remainder(yaw - lastYaw[i], 360.0f);
        if (f >= 2) {
          wobble[i] += std::fabs(turn - lastTurn[i]);
          ++counted[i];
        }
        lastYaw[i] = yaw;
        lastTurn[i] = turn;
      }
    }
    closeIn = std::accumulate(reached.begin(), reached.end(), 0.0) / double(agents.size());
    jitter = 0;
    for (size_t i = 0; i < agents.size(); ++i) jitter += wobble[i] / std::max(1, counted[i]);
    jitter /= double(agents.size());
  }
  state.counters["close_in_s"] = closeIn;
  state.counters["heading_jitter_deg"] = jitter;
}
BENCHMARK(Lvl1NearestCloseIn)
    ->ArgNames({"detail"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
