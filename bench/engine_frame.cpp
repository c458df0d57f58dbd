// Frame cost of the engine core: many components with a trivial frame hook, and many pending
// scheduled calls.
#include <benchmark/benchmark.h>

#include "engine/reflection.h"
#include "engine/world.h"

namespace {

using namespace kostka;

class Spinner : public Component {
 public:
  float angle = 0;
  void frame(float dt) override { angle += dt; }
  void poke() { angle += 1; }
};

KOSTKA_REGISTER(Spinner) {
  t.method("poke", &Spinner::poke);
}

// No frame hook: only its scheduled calls cost anything.
class Poker : public Component {
 public:
  int pokes = 0;
  void poke() { ++pokes; }
};

KOSTKA_REGISTER(Poker) {
  t.method("poke", &Poker::poke);
}

void FrameWithComponents(benchmark::State& state) {
  World world;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) world.create("o" + std::to_string(i)).add<Spinner>();
  world.step(1 / 60.0f);
  for (auto _ : state) world.step(1 / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FrameWithComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 10,000 calls pending far in the future, plus the one due each frame: the cost of keeping
// them and of running the due ones.
void FrameWithPendingScheduledCalls(benchmark::State& state) {
  World world;
  const int n = int(state.range(0));
  std::vector<Poker*> spinners;
  for (int i = 0; i < n; ++i) spinners.push_back(&world.create("o").add<Poker>());
  for (int i = 0; i < n; ++i) spinners[size_t(i)]->schedule("poke", 1e6f + float(i));
  spinners[0]->scheduleRepeating("poke", 0, 1 / 60.0f);
  world.step(1 / 60.0f);
  for (auto _ : state) world.step(1 / 60.0f);
  state.counters["pending"] = double(world.scheduler().count());
}
BENCHMARK(FrameWithPendingScheduledCalls)->Arg(10000)->Unit(benchmark::kMicrosecond);

void ScheduleAndCancel(benchmark::State& state) {
  World world;
  auto& s = world.create("o").add<Spinner>();
  for (auto _ : state) {
    s.schedule("poke", 1.0f);
    s.cancelScheduled("poke");
  }
}
BENCHMARK(ScheduleAndCancel);

}  // namespace
