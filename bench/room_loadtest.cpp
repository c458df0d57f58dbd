// The room service under load: 125 rooms of 8 players, each streaming at 20 Hz and sending a
// remote call a second, through one server thread on loopback. The same run is
// `kostka loadtest`, which prints one JSON line.
#include <benchmark/benchmark.h>

#include "engine/log.h"
#include "platform/room/loadtest.h"

namespace {

void RoomRelay(benchmark::State& state) {
  kostka::log::setQuiet(true);
  kostka::room::LoadTestOptions o;
  o.rooms = int(state.range(0));
  o.players = 8;
  o.hz = 20;
  o.seconds = 5;
  o.quiet = true;
  kostka::room::LoadTestResult r;
  for (auto _ : state) r = kostka::room::runLoadTest(o);
  state.counters["delivered_per_s"] = r.deliveredPerSecond;
  state.counters["p50_ms"] = r.p50Ms;
  state.counters["p99_ms"] = r.p99Ms;
  state.counters["server_cpu"] = r.serverCpu;
  state.counters["errors"] = double(r.errors());
  if (r.errors() != 0) state.SkipWithError("messages were lost or misdelivered");
}
BENCHMARK(RoomRelay)->Arg(125)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
