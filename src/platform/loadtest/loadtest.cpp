/*
 * Runs one load test from start to finish and turns its counts into a result. The players run
 * either on threads here or in forked load processes, against a server that is elsewhere, a
 * separate process or a thread of this process. All sides follow one phase, Setup, Measuring,
 * Draining, then Done: threads here read it from a common state object, while load processes hold
 * their own copy and are told by lines on their pipes. The order is fork first, then server,
 * players, measurement and drain, and the server is stopped only after the players have handed in
 * their counts.
 */
#include "platform/loadtest/loadtest.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/settings.h"
#include "platform/loadtest/load_process.h"
#include "platform/loadtest/players.h"
#include "platform/loadtest/server_process.h"
#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace kostka::room {

std::string LoadTestResult::json() const {
  return summaryJson(rooms, players, deliveredPerSecond, p50Ms, p99Ms, serverCpu, errors());
}

namespace load {

// CPU seconds used by the calling thread alone, so the thread being measured has to make the call
// itself.
double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of all threads of the calling process together; the growth between two readings over
// the elapsed time can exceed 1, as with 12 CPU seconds in 10 s giving 1.2 cores.
double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace load

using namespace load;

LoadTestResult runLoadTest(const LoadTestOptions& opts) {
  LoadTestResult result;
  Shared shared;
  shared.options = opts;
  // Options are corrected in the shared copy, and before any fork, so the players here and in the
  // load processes work with the same values.
  LoadTestOptions& o = shared.options;
  o.rooms = std::max(1, o.rooms);
  // With a single player in a room nobody would receive anything and the expected count would be
  // zero, hence at least 2.
  o.players = std::clamp(o.players, 2, int(Limits::kMaxPlayersPerRoom));
  o.hz = std::clamp(o.hz, 0.1, 1000.0);
  if (o.appVersion.empty()) o.appVersion = settings::get("room.app_version", "loadtest");
  result.rooms = o.rooms;
  result.players = o.rooms * o.players;
  // One flag per room, all false at first; load processes forked below get copies of the array,
  // not a view of this one.
  shared.roomsOpen = std::make_unique<std::atomic<bool>[]>(size_t(o.rooms));
  raiseFileLimit();
  auto say = [&](const std::string& s) {
    if (!o.quiet) fmt::print(stderr, "loadtest: {}\n", s);
  };

  // The players: here, or spread over load processes, forked now while this run has started
  // no threads (a forked child has only the thread that forked it).
  const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
  // No more processes than rooms, so each one has at least one room to run.
  const int procs = std::clamp(o.procs, 1, o.rooms);
  // With 16 cores, one process gets 8 threads (13 capped), and four processes get 13 / 4 = 3 each.
  // On 2 cores the difference is negative and the lower bound gives 1.
  const int threads = o.threads > 0 ? o.threads
                      : procs == 1  ? std::clamp(cores - 3, 1, 8)
                                    : std::max(1, (cores - 3) / procs);
  std::unique_ptr<Players> local;
  std::vector<std::unique_ptr<LoadProcess>> children;
  if (procs > 1) {
    std::vector<int> inherited;
    for (int k = 0; k < procs; ++k) {
      // Consecutive shares that cover every room once: 10 rooms over 3 processes give 0 to 3, 3 to
      // 6 and 6 to 10, the end being excluded.
      const int first = o.rooms * k / procs, end = o.rooms * (k + 1) / procs;
      auto c = std::make_unique<LoadProcess>();
      std::string error;
      if (!c->start(shared, first, end - first, threads, inherited, &error)) {
        fmt::print(stderr, "loadtest: no load process: {}\n", error);
        // Returning destroys the children already started, and their destructor kills and reaps
        // them.
        result.failures = 1;
        return result;
      }
      // Added only after its own fork, so the next child closes these ends. A copy of the write
      // end left open there would keep this child from seeing its pipe close.
      c->ends(inherited);
      children.push_back(std::move(c));
    }
    for (auto& c : children) c->listen();
  }
  auto sayAll = [&](const std::string& line) {
    for (auto& c : children) c->say(line);
  };
  // A load process reports once, when its whole share is in, so with children this sum grows by
  // whole shares and not player by player.
  auto ready = [&] {
    if (local) return local->ready();
    int n = 0;
    for (auto& c : children) n += c->ready();
    return n;
  };
  // False when there are no children, so a run with local players is not cut short by this test.
  auto childEnded = [&] {
    return std::any_of(children.begin(), children.end(), [](auto& c) { return c->ended(); });
  };

  // The server: elsewhere, a process of our own, or a thread of our own; the CPU time of the
  // last two is ours to read.
  std::atomic<bool> stopServer{false};
  std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
  std::thread serverThread;
  std::optional<InterruptGuard> interruptGuard;  // outlives the process: stops it first
  std::unique_ptr<ServerProcess> process;
  if (!o.server.empty()) {
    // The last colon separates the port. Without one, substr takes the whole string as the address
    // and the port is 7650.
    const auto colon = o.server.rfind(':');
    shared.address = o.server.substr(0, colon);
    shared.port =
        colon == std::string::npos ? 7650 : uint16_t(std::atoi(o.server.c_str() + colon + 1));
  } else if (!o.serverProgram.empty()) {
    interruptGuard.emplace();
    process = std::make_unique<ServerProcess>();
    std::string error;
    if (!process->start(o.serverProgram, o, 10, &error)) {
      fmt::print(stderr, "loadtest: the server process ({} server) did not come up: {}\n{}",
                 o.serverProgram, error, process->outputTail());
      result.failures = 1;
      return result;
    }
    shared.address = "127.0.0.1";
    shared.port = process->port();
    if (!probeServer(shared, 10, process.get(), &error)) {
      fmt::print(stderr,
                 "loadtest: the server process (pid {}) on port {} does not accept "
                 "connections: {}\n{}",
                 process->pid(), shared.port, error, process->outputTail());
      result.failures = 1;
      return result;
    }
    // No relay split: the two clocks are known to each other only through the client's time
    // sync, which is coarser than the relay itself.
    say(fmt::format("server process {} ({} server)", process->pid(), o.serverProgram));
  } else {
    ServerOptions so;
    so.appVersion = o.appVersion;
    so.maxPeers = size_t(result.players) + 64;
    so.peersPerAddress = 0;  // every player comes from loopback
    so.passInterval = std::max(0.0, o.passMs) / 1000.0;
    so.passStretch = o.passStretch;
    so.threads = size_t(std::max(1, o.serverThreads));
    so.roomsPerWorker = size_t(std::max(0, o.roomsPerWorker));
    std::string error;
    std::shared_ptr<RoomServer> server = RoomServer::create(so, &error);
    if (!server) {
      fmt::print(stderr, "loadtest: the server did not start: {}\n", error);
      result.failures = 1;
      return result;
    }
    shared.address = "127.0.0.1";
    shared.port = server->port();
    // Added to a steady clock time, this gives the server's time: a server at 5 s when the steady
    // clock shows 1005 s has the offset -1000.
    shared.serverOffset = server->time() - steadySeconds();
    shared.split = true;
    // The captured shared_ptr keeps the server alive once this branch is left. The other captures
    // are references to locals, so the thread must be joined before the function returns.
    serverThread = std::thread([server, &stopServer, &shared, &cpuAtStart, &cpuAtEnd] {
      pthread_setname_np(pthread_self(), "room-server");
      int seen = Setup;
      // Called on the server thread, which is why the CPU readings are taken here; comparing with
      // the phase last seen takes each reading once.
      server->run(stopServer, [&] {
        const int phase = shared.phase.load();
        if (phase != seen) {
          if (phase == Measuring) cpuAtStart = threadCpu();
          if (phase == Draining) cpuAtEnd = threadCpu();
          seen = phase;
        }
      });
    });
  }
  say(fmt::format("{} rooms of {} players at {} Hz for {} s against {}:{} ({} client threads{})",
                  o.rooms, o.players, o.hz, o.seconds, shared.address, shared.port, threads,
                  procs > 1 ? fmt::format(" in each of {} load processes", procs) : ""));
  // Players can start only now that the address is known. The load processes were forked before
  // that, so they get it as a line; 17 digits carry the offset over without loss.
  if (procs > 1)
    sayAll(fmt::format("go {} {} {} {:.17g}", shared.address, shared.port, shared.split ? 1 : 0,
                       shared.serverOffset));
  else
    local = std::make_unique<Players>(shared, 0, o.rooms, threads);

  // Everyone in, with every other player's object seen; then measure, then let the last
  // messages arrive.
  // A server process that ends, or an interrupt, cuts the waits short.
  auto sleepUntil = [&](double until) {
    // Sleeps at most 10 ms at a time, so an interrupt or a dead server process is noticed soon;
    // with 4 ms left it sleeps just those.
    for (double now = steadySeconds();
         now < until && !interrupted && (!process || process->alive()); now = steadySeconds())
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(0.01, until - now)));
  };
  const double setupEnd = steadySeconds() + 60;
  while (ready() < result.players && steadySeconds() < setupEnd && !interrupted &&
         (!process || process->alive()) && !childEnded())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The run still goes on to measure, with one failure added to the result.
  if (ready() < result.players && !interrupted) {
    fmt::print(stderr, "loadtest: not every player got ready within 60 s\n");
    ++result.failures;
  }
  if (!interrupted)
    say(o.warmup > 0
            ? fmt::format("all players are in their rooms; measuring after {} s of warm-up",
                          o.warmup)
            : std::string("all players are in their rooms; measuring"));
  // At least 0.1 s ahead, which leaves time for the new phase to reach the players, through the
  // pipes too, before the window opens.
  const double start = steadySeconds() + 0.1 + std::max(0.0, o.warmup);
  // Set before the phase, so that whoever sees Measuring finds the start time in place; the load
  // processes keep the same order.
  shared.measureStart = start;
  shared.phase = Measuring;
  sayAll(fmt::format("measure {:.17g}", start));
  sleepUntil(start);
  // Read after the warm-up, so its CPU time stays out of the figure; -1 stands for no reading.
  const double processCpuAtStart = process ? process->cpuSeconds() : -1;
  sleepUntil(start + o.seconds);
  // The real end, which an interrupt or a dead server process can bring forward; the rates below
  // divide by this and not by the requested seconds.
  shared.measureEnd = steadySeconds();
  const double processCpuAtEnd = process ? process->cpuSeconds() : -1;
  shared.phase = Draining;
  sayAll("drain");
  sleepUntil(steadySeconds() + 1.0);
  shared.phase = Done;
  sayAll("done");
  Counters total;
  if (local) {
    total = local->join();
    local.reset();
  }
  for (auto& c : children) {
    std::string error;
    // Blocks until the child has exited, so "done" must have been sent before. A child without
    // complete figures adds a failure and none of its counts.
    if (!c->finish(total, &error)) {
      fmt::print(stderr, "loadtest: {}\n", error);
      ++result.failures;
    }
  }
  children.clear();
  if (serverThread.joinable()) {
    // The join also makes the thread's two CPU readings final before they are used below.
    stopServer = true;
    serverThread.join();
  }
  if (interrupted) {
    fmt::print(stderr, "loadtest: interrupted; the figures are incomplete\n");
    ++result.failures;
  }
  if (process) {
    const std::string problem = process->stop();
    if (!problem.empty()) {
      fmt::print(stderr, "loadtest: the server process: {}\n{}", problem, process->outputTail());
      ++result.failures;
    }
  }

  const Histogram& toServer = total.toServer;
  const Histogram& fromServer = total.fromServer;
  result.sent = total.sent;
  result.delivered = total.delivered;
  result.misdelivered = total.misdelivered;
  result.outOfOrder = total.outOfOrder;
  // Added, not assigned, because the run may have counted failures of its own above.
  result.failures += total.failures;
  const Histogram& latency = total.latency;
  // Can be zero or negative when the run was cut short before the start, hence the checks before
  // each division.
  const double window = shared.measureEnd.load() - start;
  // Each message should reach everyone else in the room: 1000 sent among 4 players makes 3000
  // expected. With 2990 delivered 10 are lost; the comparison keeps the unsigned subtraction from
  // wrapping when more arrive than expected.
  result.expected = result.sent * uint64_t(o.players - 1);
  result.lost = result.expected > result.delivered ? result.expected - result.delivered : 0;
  result.deliveredPerSecond = window > 0 ? double(result.delivered) / window : 0;
  result.p50Ms = latency.percentile(0.50);
  result.p99Ms = latency.percentile(0.99);
  result.maxMs = latency.max;
  // The sum over the load processes, in cores: 0.8 and 0.7 make 1.5, printed as 150.0%.
  if (procs > 1) result.loadCpu = total.loadCpu;
  // If either reading failed the figure is left unset. Otherwise 2.4 CPU seconds in a 10 s window
  // give 0.24, printed as 24.0%.
  if (process) {
    if (window > 0 && processCpuAtStart >= 0 && processCpuAtEnd >= 0)
      result.serverCpu = (processCpuAtEnd - processCpuAtStart) / window;
  } else if (o.server.empty() && window > 0) {
    result.serverCpu = (cpuAtEnd - cpuAtStart) / window;
  }
  say(fmt::format(
      "sent {} messages, delivered {} of {} ({} lost, {} misdelivered, {} out of "
      "order, {} client failures); latency p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} "
      "ms; server CPU {}{}",
      result.sent, result.delivered, result.expected, result.lost, result.misdelivered,
      result.outOfOrder, result.failures, result.p50Ms, result.p99Ms, result.maxMs,
      result.serverCpu < 0 ? std::string(process ? "not measured (the server process ended)"
                                                 : "not measured (elsewhere)")
                           : fmt::format("{:.1f}% of one core", result.serverCpu * 100),
      result.loadCpu < 0 ? std::string()
                         : fmt::format(", load processes {:.1f}%", result.loadCpu * 100)));
  // Only the in-process server has a known clock offset, so only then can latency be divided at
  // the relay.
  if (shared.split)
    say(
        fmt::format("sender to server relay: p50 {:.3f} ms, p99 {:.3f} ms; server relay to "
                    "receiver: p50 {:.3f} ms, p99 {:.3f} ms",
                    toServer.percentile(0.5), toServer.percentile(0.99), fromServer.percentile(0.5),
                    fromServer.percentile(0.99)));
  return result;
}

}  // namespace kostka::room
