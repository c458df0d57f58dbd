// The room service under load: R rooms of 8 players, each streaming at 20 Hz and sending a
// remote call a second, through one server of W workers on loopback, driven by P load
// processes (arguments R, W, P; W 0: the server's default, a worker per core):
//   25 x 8, 100 x 8, default workers  the server's CPU time per delivered message
//                                     (cpu_us_per_delivered) as it is run
//   25 x 8, 100 x 8, 1 worker         the same on one thread
//   125 x 8, 1 worker                 the single-thread relay
//   625 x 8, 8 workers, 8 procs       5,000 players: p99 and losses
//   1000 x 8, 8 workers, 8 procs      8,000 players served
//   2000 x 8, 8 workers, 8 procs      16,000 players (the default peer cap): p99 and losses
// Every row gives the load processes' cores too (load_cpu, -1 with the players in this
// process); each run streams a warm-up second before it measures.
// The same run is `kostka loadtest`, which prints one JSON line. The server is the kostka
// executable run as `kostka server` (the one in KOSTKA_BINARY, else the one of this build
// tree); without one, a thread in this process. The label says which.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "engine/log.h"
#include "platform/loadtest/loadtest.h"

namespace {

std::string findServerProgram() {
  if (const char* given = std::getenv("KOSTKA_BINARY"); given && *given) return given;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // build/<preset>/bench/bench_room_loadtest beside build/<preset>/src/app/kostka
  const std::filesystem::path kostka = self.parent_path().parent_path() / "src" / "app" / "kostka";
  return access(kostka.c_str(), X_OK) == 0 ? kostka.string() : std::string();
}

void RoomRelay(benchmark::State& state) {
  kostka::log::setQuiet(true);
  kostka::room::LoadTestOptions o;
  o.rooms = int(state.range(0));
  o.serverThreads = state.range(1) > 0 ? int(state.range(1))
                                       : int(std::max(1u, std::thread::hardware_concurrency()));
  // Thousands of players are spread over load processes of one client thread each, so the
  // load generator is not what the latency measures.
  o.procs = int(state.range(2));
  o.threads = o.procs > 1 ? 1 : 0;
  o.players = 8;
  o.hz = 20;
  o.seconds = 5;
  o.quiet = true;
  o.serverProgram = findServerProgram();
  state.SetLabel(o.serverProgram.empty() ? "server: a thread in this process"
                                         : "server: process " + o.serverProgram);
  kostka::room::LoadTestResult r;
  for (auto _ : state) r = kostka::room::runLoadTest(o);
  state.counters["delivered_per_s"] = r.deliveredPerSecond;
  state.counters["p50_ms"] = r.p50Ms;
  state.counters["p99_ms"] = r.p99Ms;
  state.counters["server_cpu"] = r.serverCpu;
  state.counters["load_cpu"] = r.loadCpu;
  state.counters["cpu_us_per_delivered"] =
      r.deliveredPerSecond > 0 ? r.serverCpu * 1e6 / r.deliveredPerSecond : 0;
  state.counters["players"] = r.players;
  state.counters["lost"] = double(r.lost);
  state.counters["errors"] = double(r.errors());
  if (r.errors() != 0) state.SkipWithError("messages were lost or misdelivered");
}
// Arguments: rooms of 8, server workers, load processes.
BENCHMARK(RoomRelay)
    ->ArgNames({"rooms", "workers", "procs"})
    ->Args({25, 0, 1})
    ->Args({100, 0, 1})
    ->Args({25, 1, 1})
    ->Args({100, 1, 1})
    ->Args({125, 1, 1})
    ->Args({625, 8, 8})
    ->Args({1000, 8, 8})
    ->Args({2000, 8, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
