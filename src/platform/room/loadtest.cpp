/*
 * Measures how quickly and completely a room server relays messages. runLoadTest() starts a server
 * on its own thread, or targets one elsewhere, and spreads bots over worker threads that drive
 * their clients. Each bot joins its room, creates one object and, once measuring begins, sends
 * numbered, time-stamped streams and calls that the others in the room check on arrival. The main
 * thread alone advances the shared phase from Setup to Done, and the other threads poll it.
 * Counters are merged only after the workers have been joined.
 */
#include "platform/room/loadtest.h"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/settings.h"
#include "platform/room/client.h"
#include "platform/room/server.h"

namespace kostka::room {

std::string LoadTestResult::json() const {
  return fmt::format(
      "{{\"rooms\": {}, \"players\": {}, \"delivered_per_s\": {:.1f}, \"p50_ms\": {:.3f}, "
      "\"p99_ms\": {:.3f}, \"server_cpu\": {:.3f}, \"errors\": {}}}",
      rooms, players, deliveredPerSecond, p50Ms, p99Ms, serverCpu, errors());
}

namespace {

using net::Array;
using net::Value;

// Send stamps and arrival times both come from this steady clock, so their difference is a latency
// even when two bots run on different threads.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts only the calling thread's CPU time, so the server's share has to be read on the server's
// own thread.
double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Relay latencies in 10 microsecond steps up to one second.
struct Histogram {
  // One extra bucket at the end collects everything of a second or more; max still keeps the true
  // value.
  static constexpr int kBuckets = 100000;
  std::vector<uint64_t> counts = std::vector<uint64_t>(kBuckets + 1, 0);
  uint64_t total = 0;
  double max = 0;

  void add(double ms) {
    max = std::max(max, ms);
    // A bucket is 0.01 ms wide: 2.347 ms becomes 234.7 and lands in bucket 234. The clamp also
    // sends negative values, possible when two clocks are compared, to bucket 0.
    ++counts[size_t(std::clamp(ms * 100.0, 0.0, double(kBuckets)))];
    ++total;
  }
  void merge(const Histogram& o) {
    for (size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
    total += o.total;
    max = std::max(max, o.max);
  }
  double percentile(double p) const {
    if (total == 0) return 0;
    // Ranks count from 1. With 200 samples and p = 0.99, 0.99 * 199 = 197.01 gives rank 198; a
    // single sample gives rank 1 for any p from 0 to 1.
    const uint64_t rank = uint64_t(p * double(total - 1)) + 1;
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
      seen += counts[i];
      // Reports the middle of the bucket, so bucket 234 reads as 2.345 ms.
      if (seen >= rank) return (double(i) + 0.5) / 100.0;
    }
    return max;
  }
};

enum Phase : int { Setup, Measuring, Draining, Done };

// The plain fields are filled in before the threads that read them start; afterwards only the
// atomics change.
struct Shared {
  LoadTestOptions options;
  std::atomic<int> phase{Setup};
  std::atomic<double> measureStart{0}, measureEnd{0};
  std::string address;
  uint16_t port = 0;
  // Server clock minus ours, when the server runs here: splits the latency at the server.
  double serverOffset = 0;
  bool split = false;
};

// One per worker thread. Only the bots of that thread write to it, which is why plain integers do.
struct Counters {
  uint64_t sent = 0, delivered = 0, misdelivered = 0, outOfOrder = 0, failures = 0;
  Histogram latency, toServer, fromServer;
};

struct Bot : RoomListener {
  RoomClient client{this};
  Shared* shared = nullptr;
  Counters* counters = nullptr;
  int index = 0, room = 0;
  int32_t view = 0;
  int othersSeen = 0;
  bool failed = false;
  double nextStream = 0, nextCall = 0;
  int32_t streamSeq = 0, callSeq = 0;
  std::unordered_map<int32_t, int32_t> lastStream, lastCall;  // by sender index

  std::string roomName() const { return fmt::format("load-{}", room); }
  // In a room of 4 a bot is ready after seeing 3 foreign objects. Its own is never reported
  // through objectCreated, and those made before it joined are, so the join order does not matter.
  bool ready() const {
    return client.inRoom() && view != 0 && othersSeen == shared->options.players - 1;
  }

  void connectedToMaster() override {
    RoomOptions o;
    o.maxPlayers = shared->options.players;
    // Whichever bot of a room asks first creates it; the others join it by the same name.
    client.joinOrCreateRoom(roomName(), o);
  }
  void joinRoomFailed(JoinError, const std::string& why) override {
    fmt::print(stderr, "loadtest: player {} could not join {}: {}\n", index, roomName(), why);
    fail();
  }
  void connectionFailed(const std::string& why) override {
    fmt::print(stderr, "loadtest: player {} could not connect: {}\n", index, why);
    fail();
  }
  void disconnected(const std::string& why) override {
    if (shared->phase.load() == Done) return;  // our own goodbye
    fmt::print(stderr, "loadtest: player {} lost its connection: {}\n", index, why);
    fail();
  }
  // Several callbacks can report trouble for one bot, but it counts as one failure.
  void fail() {
    if (!failed) ++counters->failures;
    failed = true;
  }
  void joinedRoom() override {
    view = client.createObject("loadtest/player", {}, Quat::identity(), 0, Array{Value(index)});
  }
  void objectCreated(const View&) override { ++othersSeen; }

  // Every message carries [sender index, sequence number, send time].
  void received(const Array& values, std::unordered_map<int32_t, int32_t>& last, bool reliable,
                double serverTime) {
    const int32_t* from = values.size() == 3 ? values[0].as<int32_t>() : nullptr;
    const int32_t* seq = values.size() == 3 ? values[1].as<int32_t>() : nullptr;
    const double* sent = values.size() == 3 ? values[2].as<double>() : nullptr;
    // The sender's room follows from its index: with 4 players a room, index 9 belongs to room 2.
    // A bot's own message counts as misdelivered too, since calls go to Others. The null checks
    // come first because the index is read through the pointer.
    if (!from || !seq || !sent || *from / shared->options.players != room || *from == index) {
      ++counters->misdelivered;
      return;
    }
    // Starting at -1 makes 0 the first number expected of a call, while a stream may begin
    // anywhere.
    auto [it, fresh] = last.emplace(*from, -1);
    // Streams may skip (unreliable) but never go back; calls come one after another.
    if (reliable ? *seq != it->second + 1 : *seq <= it->second) ++counters->outOfOrder;
    // Keeps the highest number seen. After calls 0, 1, 3 the gap counts once and 4 is in order
    // again; a stream's 4 after 5 counts, and 5 stays the mark.
    it->second = std::max(it->second, *seq);
    if (*sent < shared->measureStart.load()) return;  // sent before the measurement
    ++counters->delivered;
    const double now = seconds();
    counters->latency.add((now - *sent) * 1000.0);
    if (shared->split) {
      // Moves the server's stamp onto our clock. If the server read 12 s when ours read 100 s, the
      // offset is -88, and a stamp of 12.5 becomes 100.5.
      const double relayed = serverTime - shared->serverOffset;
      counters->toServer.add((relayed - *sent) * 1000.0);
      counters->fromServer.add((now - relayed) * 1000.0);
    }
  }
  void streamReceived(int32_t, const Array& values, const CallInfo& info) override {
    received(values, lastStream, false, info.time);
  }
  void remoteCall(int32_t, const std::string& method, const Array& args,
                  const CallInfo& info) override {
    if (method != "ping") {
      ++counters->misdelivered;
      return;
    }
    received(args, lastCall, true, info.time);
  }

  void tick(double now) {
    if (failed || view == 0) return;
    const LoadTestOptions& o = shared->options;
    if (now >= nextStream) {
      // Advances from the planned time, not from now, so a late pass does not lower the rate. At
      // 20 Hz the step is 0.05 s, and a bot that has fallen behind catches up by one stream per
      // pass.
      nextStream += 1.0 / o.hz;
      // The stamp is read afresh, because now dates from before the other bots of this pass were
      // served.
      if (client.sendStream(view, Array{Value(index), Value(streamSeq++), Value(seconds())}))
        ++counters->sent;
    }
    if (now >= nextCall) {
      nextCall += 1.0;
      if (client.call(view, "ping", CallTarget::Others,
                      Array{Value(index), Value(callSeq++), Value(seconds())}))
        ++counters->sent;
    }
  }
};

// A process may raise its soft limit up to the hard one by itself. If that fails, the run goes on
// with the old limit.
void raiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

LoadTestResult runLoadTest(const LoadTestOptions& opts) {
  LoadTestResult result;
  Shared shared;
  shared.options = opts;
  LoadTestOptions& o = shared.options;
  o.rooms = std::max(1, o.rooms);
  // A lone player would have nobody to receive its messages, so two is the minimum. Since o refers
  // to shared.options, the bots see the clamped values as well.
  o.players = std::clamp(o.players, 2, int(Limits::kMaxPlayersPerRoom));
  o.hz = std::clamp(o.hz, 0.1, 1000.0);
  if (o.appVersion.empty()) o.appVersion = settings::get("room.app_version", "loadtest");
  result.rooms = o.rooms;
  result.players = o.rooms * o.players;
  raiseFileLimit();
  auto say = [&](const std::string& s) {
    if (!o.quiet) fmt::print(stderr, "loadtest: {}\n", s);
  };

  // The server: elsewhere, or a thread of our own whose CPU time we can read.
  std::atomic<bool> stopServer{false};
  std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
  std::thread serverThread;
  if (!o.server.empty()) {
    const auto colon = o.server.rfind(':');
    shared.address = o.server.substr(0, colon);
    shared.port =
        colon == std::string::npos ? 7650 : uint16_t(std::atoi(o.server.c_str() + colon + 1));
  } else {
    ServerOptions so;
    so.appVersion = o.appVersion;
    so.maxPeers = size_t(result.players) + 64;
    so.passInterval = std::max(0.0, o.passMs) / 1000.0;
    std::string error;
    std::shared_ptr<RoomServer> server = RoomServer::create(so, &error);
    if (!server) {
      fmt::print(stderr, "loadtest: the server did not start: {}\n", error);
      result.failures = 1;
      return result;
    }
    shared.address = "127.0.0.1";
    shared.port = server->port();
    // Has to be set before any bot starts, since received() reads it without a lock.
    shared.serverOffset = server->time() - seconds();
    shared.split = true;
    serverThread = std::thread([server, &stopServer, &shared, &cpuAtStart, &cpuAtEnd] {
      pthread_setname_np(pthread_self(), "room-server");
      int seen = Setup;
      server->run(stopServer, [&] {
        const int phase = shared.phase.load();
        if (phase != seen) {
          // Taken here because this callback runs on the server thread. seen makes each phase
          // change take one reading.
          if (phase == Measuring) cpuAtStart = threadCpu();
          if (phase == Draining) cpuAtEnd = threadCpu();
          seen = phase;
        }
      });
    });
  }
  say(fmt::format("{} rooms of {} players at {} Hz for {} s against {}:{}", o.rooms, o.players,
                  o.hz, o.seconds, shared.address, shared.port));

  const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
  // Leaves three cores for the rest where possible: 8 cores give 5 threads, 2 give 1, and 16 stop
  // at 8.
  const int threads = o.threads > 0 ? o.threads : std::clamp(cores - 3, 1, 8);
  std::vector<std::unique_ptr<Bot>> bots;
  std::vector<Counters> counters{size_t(threads)};
  for (int i = 0; i < result.players; ++i) {
    auto b = std::make_unique<Bot>();
    b->shared = &shared;
    b->index = i;
    b->room = i / o.players;
    // Must match the stride by which the workers pick their bots below; otherwise two threads
    // would write the same counters.
    b->counters = &counters[size_t(i % threads)];
    bots.push_back(std::move(b));
  }

  std::atomic<int> readyCount{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<Bot*> mine;
      for (size_t i = size_t(t); i < bots.size(); i += size_t(threads))
        mine.push_back(bots[i].get());
      for (Bot* b : mine) {
        ConnectOptions c;
        c.address = shared.address;
        c.port = shared.port;
        c.appVersion = o.appVersion;
        c.playerName = fmt::format("bot{}", b->index);
        if (!b->client.connect(c)) b->fail();
      }
      bool counted = false, started = false;
      while (shared.phase.load() != Done) {
        const double now = seconds();
        const int phase = shared.phase.load();
        // A worker reports its bots once, when all are ready together, so one failed bot holds
        // back its whole share until the setup deadline. A worker without bots adds 0.
        if (phase == Setup && !counted &&
            std::all_of(mine.begin(), mine.end(), [](Bot* b) { return b->ready(); })) {
          counted = true;
          readyCount += int(mine.size());
        }
        if (phase == Measuring && !started && now >= shared.measureStart.load()) {
          started = true;
          // Spread the senders over one interval, as real clients would be.
          for (Bot* b : mine) {
            // At 20 Hz, bot 48 starts 48/97 of 0.05 s, about 25 ms, after bot 0. Calls are spread
            // over a full second in the same way.
            b->nextStream = now + double(b->index % 97) / 97.0 / o.hz;
            b->nextCall = now + double(b->index % 101) / 101.0;
          }
        }
        for (Bot* b : mine) {
          if (started && phase == Measuring) b->tick(now);
          b->client.service();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      for (Bot* b : mine) b->client.disconnect();
      // The transport moves only inside service(), so the goodbyes need these further passes to
      // get out.
      for (int i = 0; i < 50; ++i) {
        for (Bot* b : mine) b->client.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }

  // Everyone in, with every other player's object seen; then measure, then let the last
  // messages arrive.
  const double setupEnd = seconds() + 60;
  while (readyCount.load() < result.players && seconds() < setupEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (readyCount.load() < result.players) {
    fmt::print(stderr, "loadtest: not every player got ready within 60 s\n");
    ++result.failures;
  }
  say("all players are in their rooms; measuring");
  const double start = seconds() + 0.1;
  // Stored before the phase, so a worker that sees Measuring also finds the start time. The 0.1 s
  // lead lets the workers notice the phase before sending begins.
  shared.measureStart = start;
  shared.phase = Measuring;
  std::this_thread::sleep_for(std::chrono::duration<double>(start - seconds() + o.seconds));
  shared.measureEnd = seconds();
  shared.phase = Draining;
  // Workers stop sending but keep serving their clients, so messages still under way are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  shared.phase = Done;
  for (auto& w : workers) w.join();
  bots.clear();
  if (serverThread.joinable()) {
    stopServer = true;
    serverThread.join();
  }

  // Percentiles of separate threads cannot be averaged, so the buckets are added up first.
  Histogram latency, toServer, fromServer;
  for (const Counters& c : counters) {
    toServer.merge(c.toServer);
    fromServer.merge(c.fromServer);
    result.sent += c.sent;
    result.delivered += c.delivered;
    result.misdelivered += c.misdelivered;
    result.outOfOrder += c.outOfOrder;
    result.failures += c.failures;
    latency.merge(c.latency);
  }
  const double window = shared.measureEnd.load() - start;
  // Each message should reach everyone else in the room: 100 sent in rooms of 4 make 300
  // deliveries. The comparison below keeps the unsigned difference from wrapping.
  result.expected = result.sent * uint64_t(o.players - 1);
  result.lost = result.expected > result.delivered ? result.expected - result.delivered : 0;
  result.deliveredPerSecond = window > 0 ? double(result.delivered) / window : 0;
  result.p50Ms = latency.percentile(0.50);
  result.p99Ms = latency.percentile(0.99);
  result.maxMs = latency.max;
  // CPU seconds per second of the window: 3 s used in 10 s give 0.3, printed as 30.0% of one core.
  if (o.server.empty() && window > 0) result.serverCpu = (cpuAtEnd - cpuAtStart) / window;
  say(fmt::format(
      "sent {} messages, delivered {} of {} ({} lost, {} misdelivered, {} out of "
      "order, {} client failures); latency p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} "
      "ms; server CPU {}",
      result.sent, result.delivered, result.expected, result.lost, result.misdelivered,
      result.outOfOrder, result.failures, result.p50Ms, result.p99Ms, result.maxMs,
      result.serverCpu < 0 ? std::string("not measured (elsewhere)")
                           : fmt::format("{:.1f}% of one core", result.serverCpu * 100)));
  if (shared.split)
    say(
        fmt::format("sender to server relay: p50 {:.3f} ms, p99 {:.3f} ms; server relay to "
                    "receiver: p50 {:.3f} ms, p99 {:.3f} ms",
                    toServer.percentile(0.5), toServer.percentile(0.99), fromServer.percentile(0.5),
                    fromServer.percentile(0.99)));
  return result;
}

}  // namespace kostka::room
