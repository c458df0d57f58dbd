// The physics step with many large trigger volumes on moving bodies, as the campaign's enemies
// carry to notice the player: 200 kinematic bodies walking in a 200 x 200 area, each with a
// child trigger sphere of radius 20, over a ground box and optionally a field of static cubes.
// Against the same bodies without their spheres, the difference is what the triggers cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace kostka {
namespace {

constexpr float kArea = 200;

// Counts trigger events, so the benchmark shows they keep coming.
struct EventCount : Component {
  static inline long events = 0;
  void triggerEntered(Collider&) override { ++events; }
  void triggerLeft(Collider&) override { ++events; }
};

struct Field {
  World world;
  PhysicsWorld* phys;
  std::vector<Transform*> walkers;
  std::vector<Vec3> centres;
  float time = 0;

  Field(int bodies, bool triggers, int cubeSide) {
    phys = &installPhysics(world);
    GameObject& ground = world.create("ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.add<BoxCollider>().setSize({kArea + 20, 1, kArea + 20});
    // Static cubes spread over the area: more for each sphere to overlap.
    for (int x = 0; x < cubeSide; ++x)
      for (int z = 0; z < cubeSide; ++z) {
        GameObject& c = world.create("cube");
        float step = kArea / float(cubeSide);
        c.transform().setPosition(
            {-kArea / 2 + (float(x) + 0.5f) * step, 0.5f, -kArea / 2 + (float(z) + 0.5f) * step});
        c.add<BoxCollider>();
      }
    uint32_t seed = 4242;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < bodies; ++i) {
      GameObject& o = world.create("walker");
      Vec3 c{(next() - 0.5f) * (kArea - 20), 0, (next() - 0.5f) * (kArea - 20)};
      o.transform().setPosition(c);
      auto& capsule = o.add<CapsuleCollider>();
      capsule.setRadius(0.4f);
      capsule.setCenter({0, 1, 0});
      o.add<Body>().setKinematic(true);
      o.add<EventCount>();
      if (triggers) {
        GameObject& zone = world.create("zone");
        zone.transform().setParent(&o.transform(), false);
        auto& sphere = zone.add<SphereCollider>();
        sphere.setRadius(20);
        sphere.setTrigger(true);
      }
      walkers.push_back(&o.transform());
      centres.push_back(c);
    }
  }

  // Each body walks a circle of 8 units at about 3.5 units per second.
  void step() {
    time += Clock::kPhysicsStep;
    for (size_t i = 0; i < walkers.size(); ++i) {
      float a = time * 0.44f + float(i);
      walkers[i]->setPosition(centres[i] + Vec3{8 * std::sin(a), 0, 8 * std::cos(a)});
    }
    phys->physicsStep(Clock::kPhysicsStep);
  }
};

void BM_MovingTriggers(benchmark::State& state) {
  Field f(int(state.range(0)), state.range(1) != 0, int(state.range(2)));
  for (int i = 0; i < 50; ++i) f.step();
  EventCount::events = 0;
  for (auto _ : state) f.step();
  state.counters["colliders"] = double(f.phys->colliderCount());
  state.counters["events_per_step"] =
      benchmark::Counter(double(EventCount::events) / double(state.iterations()));
}
// Arguments: bodies, trigger spheres on (1) or off (0), static cubes per side.
BENCHMARK(BM_MovingTriggers)
    ->ArgNames({"bodies", "spheres", "cubes"})
    ->Args({200, 1, 0})
    ->Args({200, 0, 0})
    ->Args({200, 1, 40})
    ->Args({200, 0, 40})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kostka
