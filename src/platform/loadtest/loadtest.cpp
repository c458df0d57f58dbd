#include "platform/loadtest/loadtest.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/settings.h"
#include "platform/loadtest/measure.h"
#include "platform/room/client.h"
#include "platform/room/server.h"

namespace kostka::room {

std::string LoadTestResult::json() const {
  return summaryJson(rooms, players, deliveredPerSecond, p50Ms, p99Ms, serverCpu, errors());
}

namespace {

using net::Array;
using net::Value;

// Each player's object: the game's character when the game named one (a server of the game
// takes only the game's templates), else one of the load test's own.
std::string playerTemplate() {
  for (const WireTemplate& t : wireTemplates())
    if (t.ownCharacter) return t.name;
  return "loadtest/player";
}

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

enum Phase : int { Setup, Measuring, Draining, Done };

struct Shared {
  LoadTestOptions options;
  std::atomic<int> phase{Setup};
  std::atomic<double> measureStart{0}, measureEnd{0};
  std::unique_ptr<std::atomic<bool>[]> roomsOpen;  // by room: its creator is in
  std::string address;
  uint16_t port = 0;
  // Server clock minus ours, when the server runs here: splits the latency at the server.
  double serverOffset = 0;
  bool split = false;
};

struct Counters : Tally {
  Histogram toServer, fromServer;
};

struct Bot : RoomListener {
  RoomClient client{this};
  Shared* shared = nullptr;
  Counters* counters = nullptr;
  int index = 0, room = 0;
  int32_t view = 0;
  int othersSeen = 0;
  bool failed = false, connected = false, joining = false;
  double nextStream = 0, nextCall = 0;
  int32_t streamSeq = 0, callSeq = 0;
  std::unordered_map<int32_t, int32_t> lastStream, lastCall;  // by sender index

  std::string roomName() const { return fmt::format("load-{}", room); }
  bool ready() const {
    return client.inRoom() && view != 0 && othersSeen == shared->options.players - 1;
  }

  // The room's first player creates it; the others follow once it is there, as players of a
  // cluster would (eight creating one name at once could land it on a node the creator is
  // not sent to, and the creator be sent back).
  bool creator() const { return index % shared->options.players == 0; }
  void connectedToMaster() override {
    connected = true;
    if (creator()) join();
  }
  void join() {
    joining = true;
    RoomOptions o;
    o.maxPlayers = shared->options.players;
    client.joinOrCreateRoom(roomName(), o);
  }
  void follow() {
    if (connected && !joining && shared->roomsOpen[size_t(room)].load()) join();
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
  void fail() {
    if (!failed) ++counters->failures;
    failed = true;
  }
  void joinedRoom() override {
    if (creator()) shared->roomsOpen[size_t(room)] = true;
    const std::string kind = playerTemplate();
    view = client.createObject(kind, {}, Quat::identity(), 0, Array{Value(index)});
  }
  void objectCreated(const View&) override { ++othersSeen; }

  // Every message carries [sender index, sequence number, send time].
  void received(const Array& values, std::unordered_map<int32_t, int32_t>& last, bool reliable,
                double serverTime) {
    const int32_t* from = values.size() == 3 ? values[0].as<int32_t>() : nullptr;
    const int32_t* seq = values.size() == 3 ? values[1].as<int32_t>() : nullptr;
    const double* sent = values.size() == 3 ? values[2].as<double>() : nullptr;
    if (!from || !seq || !sent || *from / shared->options.players != room || *from == index) {
      ++counters->misdelivered;
      return;
    }
    auto [it, fresh] = last.emplace(*from, -1);
    // Streams may skip (unreliable) but never go back; calls come one after another.
    if (reliable ? *seq != it->second + 1 : *seq <= it->second) ++counters->outOfOrder;
    it->second = std::max(it->second, *seq);
    if (*sent < shared->measureStart.load()) return;  // sent before the measurement
    ++counters->delivered;
    const double now = steadySeconds();
    counters->latency.add((now - *sent) * 1000.0);
    if (shared->split) {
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
      nextStream += 1.0 / o.hz;
      if (client.sendStream(view, Array{Value(index), Value(streamSeq++), Value(steadySeconds())}))
        ++counters->sent;
    }
    if (now >= nextCall) {
      nextCall += 1.0;
      if (client.call(view, "ping", CallTarget::Others,
                      Array{Value(index), Value(callSeq++), Value(steadySeconds())}))
        ++counters->sent;
    }
  }
};

// ---- the own server as a child process

// Set by SIGINT, SIGTERM or SIGHUP during a run with a server process: the run ends early (as
// a failure) and stops the server on its way out. A second signal kills the server at once
// and ends this process as the signal would.
// (Lock-free atomics: the handler may run on any thread.)
std::atomic<bool> interrupted{false};
std::atomic<pid_t> childPid{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

extern "C" void onInterrupt(int sig) {
  if (interrupted) {
    const pid_t child = childPid.load();
    if (child > 0) kill(child, SIGKILL);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  interrupted = true;
}

class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted = false;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~InterruptGuard() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
};

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", strsignal(WTERMSIG(status)));
  return fmt::format("wait status {}", status);
}

// `kostka server` on a loopback port of its own choosing, which it reports on standard output.
// Its output (standard output and error) is read all along, so that it never blocks on a full
// pipe, and the last lines are kept for the error messages.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { stop(); }

  // Starts it and waits up to `timeout` seconds for the port it has bound.
  bool start(const std::string& program, const LoadTestOptions& o, double timeout,
             std::string* error) {
    if (access(program.c_str(), X_OK) != 0) {
      *error = fmt::format("{} cannot be run: {}", program, std::strerror(errno));
      return false;
    }
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> args = {
        program,         "server",
        "--bind",        "127.0.0.1",
        "--room-port",   "0",
        "--chat-port",   "0",
        "--http-port",   "0",
        "--app-version", o.appVersion,
        "--pass-ms",     fmt::format("{}", o.passMs),
        "--threads",     fmt::format("{}", std::max(1, o.serverThreads))};
    std::vector<std::string> env;
    static const std::string kPerAddress = "KOSTKA_ROOM_PEERS_PER_ADDRESS=";
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, kPerAddress.c_str(), kPerAddress.size()) != 0) env.emplace_back(*e);
    env.push_back(kPerAddress + "0");  // every player comes from loopback
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      *error = fmt::format("no pipe: {}", std::strerror(errno));
      return false;
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Killed by the system should the load generator die without stopping it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      // Its own process group: a terminal interrupt reaches the load generator only, which
      // then stops the server after the players.
      setpgid(0, 0);
      if (devNull >= 0) dup2(devNull, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close_range(3, ~0U, 0);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    const int forkErrno = errno;
    close(out[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
      close(out[0]);
      *error = fmt::format("fork failed: {}", std::strerror(forkErrno));
      return false;
    }
    pid_ = pid;
    childPid = pid;
    out_ = out[0];
    reader_ = std::thread([this] { readOutput(); });

    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(timeout),
                      [&] { return port_ != 0 || eof_; });
    if (port_ != 0) return true;
    const bool ended = eof_;
    lock.unlock();
    const std::string how = stop();
    *error = ended ? fmt::format("{}, before it came up", how)
                   : fmt::format("it did not report its port within {} s", timeout);
    return false;
  }

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

  // False once it has ended (it is reaped then).
  bool alive() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return true;
    reaped_ = true;
    status_ = r == pid_ ? status : 0;
    return false;
  }

  // User and system time so far, in seconds (all its threads); -1 when unreadable.
  double cpuSeconds() const {
    std::ifstream f(fmt::format("/proc/{}/stat", pid_));
    std::string line;
    if (pid_ <= 0 || !std::getline(f, line)) return -1;
    // The name (field 2) is in parentheses and may hold anything; utime and stime are fields
    // 14 and 15.
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream in(line.substr(paren + 1));
    std::string skip;
    for (int field = 3; field <= 13; ++field) in >> skip;
    unsigned long long user = 0, system = 0;
    if (!(in >> user >> system)) return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
  }

  // Stops it (SIGTERM; SIGKILL after a grace period) and reaps it. Empty when it ended as
  // asked, else how it ended.
  std::string stop() {
    if (pid_ <= 0) return problem_;
    const bool early = !alive();
    if (!early) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 500 && alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (alive()) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        problem_ = "it did not stop within 5 s and was killed";
      }
    }
    if (early)
      problem_ = fmt::format("it ended by itself ({})", describeStatus(status_));
    else if (problem_.empty() && !(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) &&
             !(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGTERM))
      problem_ = fmt::format("it stopped with {}", describeStatus(status_));
    childPid = 0;
    pid_ = -1;
    if (reader_.joinable()) reader_.join();  // the pipe ends with the process
    close(out_);
    out_ = -1;
    return problem_;
  }

  std::string outputTail() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& l : tail_) all += "  | " + l + "\n";
    return all;
  }

 private:
  void readOutput() {
    std::string partial;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      partial.append(buffer, size_t(n));
      size_t end;
      while ((end = partial.find('\n')) != std::string::npos) {
        line(partial.substr(0, end));
        partial.erase(0, end + 1);
      }
    }
    if (!partial.empty()) line(partial);
    std::lock_guard lock(mutex_);
    eof_ = true;
    changed_.notify_all();
  }
  // "kostka server: room service on 127.0.0.1:PORT (game version ...)"
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    tail_.push_back(text);
    if (tail_.size() > 30) tail_.pop_front();
    static const std::string kMark = "room service on ";
    const size_t at = text.find(kMark);
    if (port_ != 0 || at == std::string::npos) return;
    const size_t from = at + kMark.size();
    const std::string address = text.substr(from, text.find(' ', from) - from);
    const size_t colon = address.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
    if (port > 0 && port < 65536) port_ = uint16_t(port);
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string problem_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> tail_;
  uint16_t port_ = 0;  // guarded by mutex_ until start() returns
  bool eof_ = false;
};

// Waits until the server answers a handshake.
struct Probe : RoomListener {
  bool connected = false;
  std::string failure;
  void connectedToMaster() override { connected = true; }
  void connectionFailed(const std::string& why) override { failure = why; }
  void disconnected(const std::string& why) override { failure = why; }
};

bool probeServer(const Shared& shared, double timeout, ServerProcess* process, std::string* error) {
  Probe probe;
  RoomClient client{&probe};
  ConnectOptions c;
  c.address = shared.address;
  c.port = shared.port;
  c.appVersion = shared.options.appVersion;
  c.playerName = "loadtest-probe";
  c.timeoutMs = uint32_t(timeout * 1000);
  if (!client.connect(c)) {
    *error = probe.failure.empty() ? "cannot connect" : probe.failure;
    return false;
  }
  const double end = steadySeconds() + timeout;
  bool ok = false;
  while (!interrupted) {
    client.service();
    if (probe.connected) {
      ok = true;
      break;
    }
    if (!probe.failure.empty()) {
      *error = probe.failure;
      break;
    }
    if (process && !process->alive()) {
      *error = "the server process ended";
      break;
    }
    if (steadySeconds() >= end) {
      *error = fmt::format("no handshake within {} s", timeout);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (interrupted && !ok) *error = "interrupted";
  client.disconnect();
  for (int i = 0; i < 20; ++i) {
    client.service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ok;
}

// ---- the players

// The bots of some rooms ([firstRoom, firstRoom + rooms)) on client threads of this process,
// which run until the phase is Done.
class Players {
 public:
  static constexpr size_t kConnectingPerThread = 16;

  Players(Shared& shared, int firstRoom, int rooms, int threads)
      : shared_(shared), counters_(size_t(std::max(1, threads))) {
    const int players = shared.options.players;
    const size_t n = counters_.size();
    for (int i = firstRoom * players; i < (firstRoom + rooms) * players; ++i) {
      auto b = std::make_unique<Bot>();
      b->shared = &shared;
      b->index = i;
      b->room = i / players;
      b->counters = &counters_[size_t(i) % n];
      bots_.push_back(std::move(b));
    }
    for (size_t t = 0; t < n; ++t) threads_.emplace_back([this, t, n] { run(t, n); });
  }
  ~Players() { join(); }
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  int count() const { return int(bots_.size()); }
  int ready() const { return ready_.load(); }

  // Once the phase is Done: waits for the threads and adds up what they counted.
  Counters join() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    Counters total;
    for (const Counters& c : counters_) {
      total.merge(c);
      total.toServer.merge(c.toServer);
      total.fromServer.merge(c.fromServer);
    }
    return total;
  }

 private:
  void run(size_t t, size_t threads) {
    const LoadTestOptions& o = shared_.options;
    std::vector<Bot*> mine;
    for (size_t i = t; i < bots_.size(); i += threads) mine.push_back(bots_[i].get());
    // Players arrive a few at a time: thousands of handshakes at once overflow the server's
    // socket and time out, which players never do.
    size_t connecting = 0;
    auto connectMore = [&] {
      size_t waiting = 0;
      for (size_t i = 0; i < connecting; ++i)
        if (!mine[i]->connected && !mine[i]->failed) ++waiting;
      for (; connecting < mine.size() && waiting < kConnectingPerThread; ++connecting, ++waiting) {
        Bot* b = mine[connecting];
        ConnectOptions c;
        c.address = shared_.address;
        c.port = shared_.port;
        c.appVersion = o.appVersion;
        c.playerName = fmt::format("bot{}", b->index);
        if (!b->client.connect(c)) b->fail();
      }
    };
    bool counted = false, started = false;
    while (shared_.phase.load() != Done) {
      const double now = steadySeconds();
      const int phase = shared_.phase.load();
      if (connecting < mine.size()) connectMore();
      if (phase == Setup)
        for (Bot* b : mine) b->follow();
      if (phase == Setup && !counted &&
          std::all_of(mine.begin(), mine.end(), [](Bot* b) { return b->ready(); })) {
        counted = true;
        ready_ += int(mine.size());
      }
      if (phase == Measuring && !started && now >= shared_.measureStart.load()) {
        started = true;
        // Spread the senders over one interval, as real clients would be.
        for (Bot* b : mine) {
          b->nextStream = now + spreadStart(b->index, 97, o.hz);
          b->nextCall = now + spreadStart(b->index, 101, 1.0);
        }
      }
      for (Bot* b : mine) {
        if (started && phase == Measuring) b->tick(now);
        b->client.service();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    sayGoodbye(mine);
  }

  Shared& shared_;
  std::vector<Counters> counters_;
  std::vector<std::unique_ptr<Bot>> bots_;
  std::vector<std::thread> threads_;
  std::atomic<int> ready_{0};
};

// ---- load processes

// A child process of the load generator runs the players of some rooms. Lines on its pipes:
//   to it:    "go ADDRESS PORT SPLIT OFFSET", "measure START" (steady clock seconds, which
//             every process reads the same), "drain", "done"
//   from it:  "ready N" once its N players are in, and after "done" what it counted: "tally
//             SENT DELIVERED MISDELIVERED OUT_OF_ORDER FAILURES", three "histogram" lines (the
//             latency, sender to relay, relay to receiver) and "end".
// A histogram goes whole ("histogram TOTAL MAX STEP COUNT STEP COUNT ...", its non-empty
// steps), so the percentiles of a run are of every sample of every process.

void writeHistogram(FILE* out, const Histogram& h) {
  std::string line = fmt::format("histogram {} {:.17g}", h.total, h.max);
  for (size_t i = 0; i < h.counts.size(); ++i)
    if (h.counts[i] != 0) line += fmt::format(" {} {}", i, h.counts[i]);
  std::fprintf(out, "%s\n", line.c_str());
}

bool readHistogram(std::istringstream& in, Histogram& h) {
  uint64_t total = 0, seen = 0;
  double max = 0;
  if (!(in >> total >> max)) return false;
  size_t step = 0;
  uint64_t count = 0;
  while (in >> step >> count) {
    if (step >= h.counts.size()) return false;
    h.counts[step] += count;
    seen += count;
  }
  if (seen != total) return false;
  h.total += total;
  h.max = std::max(h.max, max);
  return true;
}

bool readLine(FILE* in, std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return true;
    line += char(c);
  }
  return !line.empty();
}

// The child's side: runs its players as told and exits (never returns).
[[noreturn]] void loadProcessMain(Shared& shared, int firstRoom, int rooms, int threads, int in,
                                  int out) {
  // The parent steers the run and ends it on an interrupt.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  FILE* from = fdopen(in, "r");
  FILE* to = fdopen(out, "w");
  std::string line;
  if (!from || !to || !readLine(from, line) || line.rfind("go ", 0) != 0) _exit(1);
  {
    std::istringstream go(line.substr(3));
    int port = 0, split = 0;
    double offset = 0;
    if (!(go >> shared.address >> port >> split >> offset)) _exit(1);
    shared.port = uint16_t(port);
    shared.split = split != 0;
    shared.serverOffset = offset;
  }
  std::mutex writing;
  Players players(shared, firstRoom, rooms, threads);
  std::thread readyWatch([&] {
    while (shared.phase.load() == Setup && players.ready() < players.count())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (shared.phase.load() != Setup) return;
    std::lock_guard lock(writing);
    std::fprintf(to, "ready %d\n", players.count());
    std::fflush(to);
  });
  // Until "done", or the parent's end (its pipe closes).
  while (readLine(from, line)) {
    if (line.rfind("measure ", 0) == 0) {
      shared.measureStart = std::atof(line.c_str() + 8);
      shared.phase = Measuring;
    } else if (line == "drain") {
      shared.phase = Draining;
    } else if (line == "done") {
      break;
    }
  }
  shared.phase = Done;
  readyWatch.join();
  const Counters c = players.join();
  std::fprintf(to, "tally %llu %llu %llu %llu %llu\n", (unsigned long long)c.sent,
               (unsigned long long)c.delivered, (unsigned long long)c.misdelivered,
               (unsigned long long)c.outOfOrder, (unsigned long long)c.failures);
  writeHistogram(to, c.latency);
  writeHistogram(to, c.toServer);
  writeHistogram(to, c.fromServer);
  std::fprintf(to, "end\n");
  std::fflush(to);
  _exit(0);
}

// The parent's side of one load process.
class LoadProcess {
 public:
  LoadProcess() = default;
  LoadProcess(const LoadProcess&) = delete;
  LoadProcess& operator=(const LoadProcess&) = delete;
  ~LoadProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      reap();
    }
    if (reader_.joinable())
      reader_.join();
    else if (from_ >= 0)
      close(from_);
    if (to_ >= 0) close(to_);
  }

  // Forks it; `inherited` are the parent's pipe ends to the load processes before it, which
  // the child closes.
  bool start(Shared& shared, int firstRoom, int rooms, int threads,
             const std::vector<int>& inherited, std::string* error) {
    int down[2], up[2];
    if (pipe(down) != 0) {
      *error = fmt::format("no pipe: {}", std::strerror(errno));
      return false;
    }
    if (pipe(up) != 0) {
      *error = fmt::format("no pipe: {}", std::strerror(errno));
      close(down[0]);
      close(down[1]);
      return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      for (int fd : inherited) close(fd);
      close(down[1]);
      close(up[0]);
      loadProcessMain(shared, firstRoom, rooms, threads, down[0], up[1]);
    }
    const int forkErrno = errno;
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
      close(down[1]);
      close(up[0]);
      *error = fmt::format("fork failed: {}", std::strerror(forkErrno));
      return false;
    }
    pid_ = pid;
    to_ = down[1];
    from_ = up[0];
    return true;
  }
  // The pipe ends the next children must close.
  void ends(std::vector<int>& fds) const {
    fds.push_back(to_);
    fds.push_back(from_);
  }
  // Starts reading what it says (after every process is forked, so no child inherits a thread).
  void listen() {
    reader_ = std::thread([this] { read(); });
  }

  void say(const std::string& line) {
    const std::string l = line + "\n";
    if (to_ >= 0 && write(to_, l.data(), l.size()) != ssize_t(l.size())) {
      // It has gone; finish() tells.
    }
  }
  int ready() const { return ready_.load(); }
  bool ended() const { return ended_.load(); }

  // After "done": waits for its figures and reaps it. False (and why) when it ended without
  // them.
  bool finish(Counters& into, std::string* error) {
    if (reader_.joinable()) reader_.join();
    const int status = reap();
    if (!complete_) {
      *error = fmt::format("a load process ended without its figures ({})", describeStatus(status));
      return false;
    }
    into.merge(counters_);
    into.toServer.merge(counters_.toServer);
    into.fromServer.merge(counters_.fromServer);
    return true;
  }

 private:
  void read() {
    FILE* in = fdopen(from_, "r");
    if (!in) {
      close(from_);
      ended_ = true;
      return;
    }
    std::string line;
    int histograms = 0;
    bool broken = false;
    while (!broken && readLine(in, line)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "ready") {
        int n = 0;
        words >> n;
        ready_ = n;
      } else if (word == "tally") {
        unsigned long long v[5] = {};
        for (unsigned long long& x : v) words >> x;
        counters_.sent = v[0];
        counters_.delivered = v[1];
        counters_.misdelivered = v[2];
        counters_.outOfOrder = v[3];
        counters_.failures = v[4];
      } else if (word == "histogram") {
        Histogram* h[] = {&counters_.latency, &counters_.toServer, &counters_.fromServer};
        broken = histograms >= 3 || !readHistogram(words, *h[histograms]);
        ++histograms;
      } else if (word == "end") {
        complete_ = histograms == 3;
        break;
      }
    }
    std::fclose(in);
    ended_ = true;
  }
  int reap() {
    int status = 0;
    if (pid_ > 0)
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::thread reader_;
  std::atomic<int> ready_{0};
  std::atomic<bool> ended_{false};
  bool complete_ = false;  // the reader's until it is joined
  Counters counters_;
};

}  // namespace

LoadTestResult runLoadTest(const LoadTestOptions& opts) {
  LoadTestResult result;
  Shared shared;
  shared.options = opts;
  LoadTestOptions& o = shared.options;
  o.rooms = std::max(1, o.rooms);
  o.players = std::clamp(o.players, 2, int(Limits::kMaxPlayersPerRoom));
  o.hz = std::clamp(o.hz, 0.1, 1000.0);
  if (o.appVersion.empty()) o.appVersion = settings::get("room.app_version", "loadtest");
  result.rooms = o.rooms;
  result.players = o.rooms * o.players;
  shared.roomsOpen = std::make_unique<std::atomic<bool>[]>(size_t(o.rooms));
  raiseFileLimit();
  auto say = [&](const std::string& s) {
    if (!o.quiet) fmt::print(stderr, "loadtest: {}\n", s);
  };

  // The players: here, or spread over load processes, forked now while this run has started
  // no threads (a forked child has only the thread that forked it).
  const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
  const int procs = std::clamp(o.procs, 1, o.rooms);
  const int threads = o.threads > 0 ? o.threads
                      : procs == 1  ? std::clamp(cores - 3, 1, 8)
                                    : std::max(1, (cores - 3) / procs);
  std::unique_ptr<Players> local;
  std::vector<std::unique_ptr<LoadProcess>> children;
  if (procs > 1) {
    std::vector<int> inherited;
    for (int k = 0; k < procs; ++k) {
      const int first = o.rooms * k / procs, end = o.rooms * (k + 1) / procs;
      auto c = std::make_unique<LoadProcess>();
      std::string error;
      if (!c->start(shared, first, end - first, threads, inherited, &error)) {
        fmt::print(stderr, "loadtest: no load process: {}\n", error);
        result.failures = 1;
        return result;
      }
      c->ends(inherited);
      children.push_back(std::move(c));
    }
    for (auto& c : children) c->listen();
  }
  auto sayAll = [&](const std::string& line) {
    for (auto& c : children) c->say(line);
  };
  auto ready = [&] {
    if (local) return local->ready();
    int n = 0;
    for (auto& c : children) n += c->ready();
    return n;
  };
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
    so.threads = size_t(std::max(1, o.serverThreads));
    std::string error;
    std::shared_ptr<RoomServer> server = RoomServer::create(so, &error);
    if (!server) {
      fmt::print(stderr, "loadtest: the server did not start: {}\n", error);
      result.failures = 1;
      return result;
    }
    shared.address = "127.0.0.1";
    shared.port = server->port();
    shared.serverOffset = server->time() - steadySeconds();
    shared.split = true;
    serverThread = std::thread([server, &stopServer, &shared, &cpuAtStart, &cpuAtEnd] {
      pthread_setname_np(pthread_self(), "room-server");
      int seen = Setup;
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
  if (procs > 1)
    sayAll(fmt::format("go {} {} {} {:.17g}", shared.address, shared.port, shared.split ? 1 : 0,
                       shared.serverOffset));
  else
    local = std::make_unique<Players>(shared, 0, o.rooms, threads);

  // Everyone in, with every other player's object seen; then measure, then let the last
  // messages arrive.
  // A server process that ends, or an interrupt, cuts the waits short.
  auto sleepUntil = [&](double until) {
    for (double now = steadySeconds();
         now < until && !interrupted && (!process || process->alive()); now = steadySeconds())
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(0.01, until - now)));
  };
  const double setupEnd = steadySeconds() + 60;
  while (ready() < result.players && steadySeconds() < setupEnd && !interrupted &&
         (!process || process->alive()) && !childEnded())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ready() < result.players && !interrupted) {
    fmt::print(stderr, "loadtest: not every player got ready within 60 s\n");
    ++result.failures;
  }
  if (!interrupted) say("all players are in their rooms; measuring");
  const double start = steadySeconds() + 0.1;
  shared.measureStart = start;
  shared.phase = Measuring;
  sayAll(fmt::format("measure {:.17g}", start));
  sleepUntil(start);
  const double processCpuAtStart = process ? process->cpuSeconds() : -1;
  sleepUntil(start + o.seconds);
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
    if (!c->finish(total, &error)) {
      fmt::print(stderr, "loadtest: {}\n", error);
      ++result.failures;
    }
  }
  children.clear();
  if (serverThread.joinable()) {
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
  result.failures += total.failures;
  const Histogram& latency = total.latency;
  const double window = shared.measureEnd.load() - start;
  result.expected = result.sent * uint64_t(o.players - 1);
  result.lost = result.expected > result.delivered ? result.expected - result.delivered : 0;
  result.deliveredPerSecond = window > 0 ? double(result.delivered) / window : 0;
  result.p50Ms = latency.percentile(0.50);
  result.p99Ms = latency.percentile(0.99);
  result.maxMs = latency.max;
  if (process) {
    if (window > 0 && processCpuAtStart >= 0 && processCpuAtEnd >= 0)
      result.serverCpu = (processCpuAtEnd - processCpuAtStart) / window;
  } else if (o.server.empty() && window > 0) {
    result.serverCpu = (cpuAtEnd - cpuAtStart) / window;
  }
  say(fmt::format(
      "sent {} messages, delivered {} of {} ({} lost, {} misdelivered, {} out of "
      "order, {} client failures); latency p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} "
      "ms; server CPU {}",
      result.sent, result.delivered, result.expected, result.lost, result.misdelivered,
      result.outOfOrder, result.failures, result.p50Ms, result.p99Ms, result.maxMs,
      result.serverCpu < 0 ? std::string(process ? "not measured (the server process ended)"
                                                 : "not measured (elsewhere)")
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
