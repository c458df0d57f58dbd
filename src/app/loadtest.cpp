// `kostka loadtest --rooms R --players P --hz H --seconds S [--server HOST:PORT]`: drives the
// room service with R rooms of P players and prints the figures; the last line is one JSON
// object. Exits non-zero when any message was lost or misdelivered. Without --server it runs
// this same executable as `kostka server` beside it.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/command.h"
#include "engine/log.h"
#include "platform/loadtest/loadtest.h"

namespace kostka::app {
namespace {

room::LoadTestOptions options;

int runLoadTest() {
  log::setQuiet(true);  // keep standard output to the figures
  if (options.server.empty()) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.serverProgram = ec ? "/proc/self/exe" : self.string();
  }
  room::LoadTestResult r = room::runLoadTest(options);
  std::printf("%s\n", r.json().c_str());
  std::fflush(stdout);
  return r.errors() == 0 ? 0 : 1;
}

void configure(CLI::App& cmd) {
  cmd.add_option("--rooms", options.rooms, "Rooms")->capture_default_str();
  cmd.add_option("--players", options.players, "Players per room")->capture_default_str();
  cmd.add_option("--hz", options.hz, "Stream messages per player per second")
      ->capture_default_str();
  cmd.add_option("--seconds", options.seconds, "Seconds to measure")->capture_default_str();
  cmd.add_option("--warmup", options.warmup,
                 "Seconds the players stream before the measurement (sent then: not counted)")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  cmd.add_option("--server", options.server,
                 "HOST:PORT of a running server (default: a kostka server process of its own)");
  cmd.add_option("--threads", options.threads,
                 "Client threads of each load process (default: from the cores)");
  cmd.add_option("--procs", options.procs,
                 "Load processes the players are spread over (their latency samples are merged)")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  cmd.add_option("--pass-ms", options.passMs, "Pass interval of the own server, in ms")
      ->capture_default_str();
  cmd.add_option("--pass-stretch", options.passStretch,
                 "The most the own server's busy workers lengthen their passes, times --pass-ms "
                 "(1: never)")
      ->check(CLI::Range(1.0, 100.0))
      ->capture_default_str();
  cmd.add_option("--server-threads", options.serverThreads, "Workers of the own server")
      ->capture_default_str();
  cmd.add_option("--rooms-per-worker", options.roomsPerWorker,
                 "Rooms the own server's first worker takes before the next (0: in turns)")
      ->capture_default_str();
}

const bool registered =
    registerCommand({"loadtest", "Drive the room service with many rooms and report its figures",
                     configure, runLoadTest});

}  // namespace
}  // namespace kostka::app
