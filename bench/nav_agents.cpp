// 100 agents chasing a moving target over a 200 x 200 level with obstacles: the cost of one
// 60 Hz frame (crowd update, paths re-aimed every frame, positions written back); a crowd of
// soldiers closing in on a player who runs in a circle on open ground, each asking every frame
// how far it still has to go; and the cost of building the level's navigation mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/nav/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace kostka {
namespace {

struct Level {
  World world;
  std::vector<NavAgent*> agents;
  float angle = 0;
  explicit Level(int agentCount) {
    installPhysics(world);
    installNavigation(world);
    GameObject& floor = world.create("floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.add<BoxCollider>().setSize({200, 1, 200});
    uint32_t seed = 777;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    // Pillars and walls to walk round.
    for (int i = 0; i < 120; ++i) {
      GameObject& o = world.create("obstacle");
      o.transform().setPosition({next() * 180 - 90, 1.5f, next() * 180 - 90});
      o.add<BoxCollider>().setSize({2 + next() * 10, 3, 2 + next() * 3});
    }
    navigation(world).rebuild();
    for (int i = 0; i < agentCount; ++i) {
      GameObject& o = world.create("zombie");
      Vec3 at;
      for (int tries = 0; tries < 50; ++tries)
        if (navigation(world).nearestPoint({next() * 190 - 95, 0, next() * 190 - 95}, at, 1)) break;
      o.transform().setPosition(at);
      auto& a = o.add<NavAgent>();
      a.speed = 5;
      a.stoppingDistance = 2;
      agents.push_back(&a);
    }
  }
  void frame() {
    angle += 0.01f;
    Vec3 target{60 * std::cos(angle), 0, 60 * std::sin(angle)};
    for (NavAgent* a : agents) a->setDestination(target);
    world.step(1.0f / 60.0f);
  }
};

void BM_NavAgents_ChaseFrame(benchmark::State& state) {
  Level level(int(state.range(0)));
  for (int i = 0; i < 120; ++i) level.frame();  // paths settle in
  for (auto _ : state) level.frame();
  size_t withPath = 0;
  for (NavAgent* a : level.agents) withPath += a->hasPath() ? 1 : 0;
  state.counters["agents"] = double(level.agents.size());
  state.counters["withPath"] = double(withPath);
}
BENCHMARK(BM_NavAgents_ChaseFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_NavAgents_CrowdClosesIn(benchmark::State& state) {
  World world;
  installPhysics(world);
  installNavigation(world);
  GameObject& ground = world.create("ground");
  ground.transform().setPosition({0, -1, 0});
  ground.add<BoxCollider>().setSize({300, 2, 300});
  std::vector<NavAgent*> agents;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    // Rings round the player, spread by the golden angle.
    float angle = float(i) * 2.399963f, r = 12 + 30 * std::sqrt(float(i) / float(n));
    GameObject& o = world.create("soldier");
    o.transform().setPosition({r * std::sin(angle), 0, r * std::cos(angle)});
    auto& a = o.add<NavAgent>();
    a.speed = 3.5f;
    a.acceleration = 10.5f;
    a.angularSpeed = 360;
    a.radius = 0.45f;
    a.stoppingDistance = 5;
    agents.push_back(&a);
  }
  float t = 0;
  float sum = 0;
  auto frame = [&] {
    t += 1 / 60.0f;
    Vec3 player{8 * std::sin(t * 0.5f), 1, 8 * std::cos(t * 0.5f)};
    for (NavAgent* a : agents) {
      a->setDestination(player);
      sum += a->remainingDistance() <= 8 ? 1.0f : 0.0f;
    }
    world.step(1 / 60.0f);
  };
  for (int i = 0; i < 120; ++i) frame();
  for (auto _ : state) frame();
  benchmark::DoNotOptimize(sum);
  state.counters["agents"] = double(agents.size());
}
BENCHMARK(BM_NavAgents_CrowdClosesIn)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_NavMesh_Build200x200(benchmark::State& state) {
  Level level(0);
  for (auto _ : state) navigation(level.world).rebuild();
}
BENCHMARK(BM_NavMesh_Build200x200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kostka
