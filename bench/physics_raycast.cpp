// Ray casts into a sandbox of 20,000 placed cubes (the building goal), through our physics
// world and through Bullet's own ray test on the same Bullet world: the difference is our
// wrapper's cost (or gain: our ray walks the tree nearest first and tests boxes exactly).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics/bullet_internal.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace kostka {
namespace {

constexpr int kSide = 100;  // 100 x 100 cubes, two layers high
constexpr float kCell = 2.5f;

struct Sandbox {
  World world;
  PhysicsWorld* phys;
  std::vector<std::pair<Vec3, Vec3>> downRays, flatRays;  // origin, direction
  Sandbox() {
    phys = &installPhysics(world);
    GameObject& ground = world.create("ground");
    ground.transform().setPosition({kSide * kCell / 2, -0.5f, kSide * kCell / 2});
    ground.add<BoxCollider>().setSize({kSide * kCell * 2, 1, kSide * kCell * 2});
    for (int layer = 0; layer < 2; ++layer)
      for (int x = 0; x < kSide; ++x)
        for (int z = 0; z < kSide; ++z) {
          GameObject& o = world.create("c_trawa_klocek");
          o.transform().setPosition({x * kCell, kCell / 2 + layer * kCell, z * kCell});
          o.add<BoxCollider>().setSize({kCell, kCell, kCell});
        }
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 4096; ++i) {
      // A camera above the field looking down at a slant, as a tap does.
      Vec3 o{next() * kSide * kCell, 15 + next() * 10, next() * kSide * kCell};
      Vec3 d = Vec3{next() - 0.5f, -1, next() - 0.5f}.normalized();
      downRays.push_back({o, d});
      // Level with the blocks: a shot across the field.
      Vec3 f{next() * kSide * kCell, 1 + next() * 3, -5};
      flatRays.push_back({f, Vec3{next() - 0.5f, 0, 1}.normalized()});
    }
  }
  size_t cubes() const { return phys->colliderCount() - 1; }
};

Sandbox& sandbox() {
  static Sandbox s;
  return s;
}

void rays(benchmark::State& state, bool flat, float length) {
  Sandbox& s = sandbox();
  auto& list = flat ? s.flatRays : s.downRays;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto& [o, d] = list[i++ & 4095];
    auto h = s.phys->rayCast(o, d, length);
    hits += h ? 1 : 0;
    benchmark::DoNotOptimize(h);
  }
  state.counters["rays/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
  state.counters["cubes"] = double(s.cubes());
}

void bulletRays(benchmark::State& state, bool flat, float length) {
  Sandbox& s = sandbox();
  auto& list = flat ? s.flatRays : s.downRays;
  btDiscreteDynamicsWorld& bw = bulletWorld(*s.phys);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto& [o, d] = list[i++ & 4095];
    btVector3 from(o.x, o.y, o.z);
    btVector3 to = from + btVector3(d.x, d.y, d.z) * length;
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;  // our colliders use their own collision groups
    cb.m_collisionFilterMask = -1;
    bw.rayTest(from, to, cb);
    hits += cb.hasHit() ? 1 : 0;
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.counters["rays/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
}

void BM_RayDown_Ours(benchmark::State& s) {
  rays(s, false, 500);
}
void BM_RayDown_Bullet(benchmark::State& s) {
  bulletRays(s, false, 500);
}
void BM_RayDownUnlimited_Ours(benchmark::State& s) {
  rays(s, false, kUnlimited);
}
void BM_RayAcross_Ours(benchmark::State& s) {
  rays(s, true, 500);
}
void BM_RayAcross_Bullet(benchmark::State& s) {
  bulletRays(s, true, 500);
}
BENCHMARK(BM_RayDown_Ours);
BENCHMARK(BM_RayDown_Bullet);
BENCHMARK(BM_RayDownUnlimited_Ours);
BENCHMARK(BM_RayAcross_Ours);
BENCHMARK(BM_RayAcross_Bullet);

// The fixed step of the same sandbox with nothing moving: the cost of keeping 20,000
// colliders in step with their transforms.
void BM_PhysicsStep_20000Cubes(benchmark::State& state) {
  Sandbox& s = sandbox();
  for (auto _ : state) s.phys->physicsStep(Clock::kPhysicsStep);
}
BENCHMARK(BM_PhysicsStep_20000Cubes)->Unit(benchmark::kMicrosecond);

// The robot's target search: a box 8 x 100 x 80 ahead, among the cubes.
void BM_OverlapBox_RobotSearch(benchmark::State& state) {
  Sandbox& s = sandbox();
  size_t found = 0;
  for (auto _ : state) {
    auto list = s.phys->overlapBox({125, 50, 125}, {4, 50, 40});
    found = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["colliders"] = double(found);
}
BENCHMARK(BM_OverlapBox_RobotSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kostka
