#pragma once
// The room service's load generator: R rooms of P players, each player sending a replication
// stream at H Hz and a remote call to the others once a second, for S seconds. It checks that
// every message reaches exactly the other players of its room, in order, and measures the
// relay latency (sender to receiver, both in this process or both in one child load process)
// and the server's CPU time.
//
// Without a server address it runs a server of its own: the kostka executable given as
// `serverProgram`, started as `kostka server` on a free loopback port, whose CPU time is read
// from /proc (stopped and reaped at the end, also on failure or an interrupt; killed by the
// system should this process die first); with no program, a server thread in this process.
// The server loop is single-threaded, so its CPU time is given as a share of one core (for a
// process, all of it: the loop and its mostly idle chat service).
#include <cstdint>
#include <string>

namespace kostka::room {

struct LoadTestOptions {
  int rooms = 125;
  int players = 8;
  double hz = 20;
  double seconds = 10;
  // Seconds the players stream before the measurement: what is sent then is delivered and
  // checked but not counted (the first second runs slower while everything warms up).
  double warmup = 1;
  std::string server;  // "host:port"; empty: a server of its own
  // The kostka executable to run the own server (`kostka server`); empty: a thread here.
  std::string serverProgram;
  // The game version the players send; empty: the setting "room.app_version" (what
  // `kostka server` accepts).
  std::string appVersion;
  int threads = 0;  // client threads (of each load process); 0: from the number of cores
  // Load processes: 1 runs every player here; more fork child processes that run the players of
  // a share of the rooms each and send back every latency sample for one set of percentiles.
  int procs = 1;
  bool quiet = false;       // no progress lines
  double passMs = 1;        // the own server's pass interval (see ServerOptions::passInterval)
  double passStretch = 1;   // how far its busy workers stretch it (ServerOptions::passStretch)
  int serverThreads = 1;    // the own server's workers (see ServerOptions::threads)
  int roomsPerWorker = 32;  // the own server's fill of a worker (see ServerOptions::roomsPerWorker)
};

struct LoadTestResult {
  int rooms = 0;
  int players = 0;  // in total
  double deliveredPerSecond = 0;
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
  double serverCpu = -1;  // share of one core; -1 when the server is elsewhere
  // Cores the load processes took while measuring; -1 when the players ran in this process.
  double loadCpu = -1;
  uint64_t sent = 0, delivered = 0, expected = 0;
  uint64_t lost = 0, misdelivered = 0, outOfOrder = 0, failures = 0;
  uint64_t errors() const { return lost + misdelivered + outOfOrder + failures; }
  // {"rooms": R, "players": N, "delivered_per_s": X, "p50_ms": A, "p99_ms": B,
  //  "server_cpu": C, "errors": E}
  std::string json() const;
};

LoadTestResult runLoadTest(const LoadTestOptions& options);

}  // namespace kostka::room
