// The room service under load: 125 rooms of 8 players, each streaming at 20 Hz and sending a
// remote call a second, through one server on loopback. The same run is `kostka loadtest`,
// which prints one JSON line. The server is the kostka executable run as `kostka server` (the
// one in KOSTKA_BINARY, else the one of this build tree); without one, a thread in this
// process. The label says which.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
  state.counters["errors"] = double(r.errors());
  if (r.errors() != 0) state.SkipWithError("messages were lost or misdelivered");
}
BENCHMARK(RoomRelay)->Arg(125)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
