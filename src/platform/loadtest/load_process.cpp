#include "platform/loadtest/load_process.h"

#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/loadtest/players.h"
#include "platform/loadtest/server_process.h"

namespace kostka::room::load {

namespace {

// A child process of the load generator runs the players of some rooms. Lines on its pipes:
//   to it:    "go ADDRESS PORT SPLIT OFFSET", "measure START" (steady clock seconds, which
//             every process reads the same), "drain", "done"
//   from it:  "ready N" once its N players are in, and after "done" what it counted: "tally
//             SENT DELIVERED MISDELIVERED OUT_OF_ORDER FAILURES", three "histogram" lines (the
//             latency, sender to relay, relay to receiver), "cpu CORES" (its CPU time from
//             "measure" to "drain" over that time) and "end".
// A histogram goes whole (see writeHistogram), so the percentiles of a run are of every sample
// of every process.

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
  double cpuAtStart = -1, startedAt = 0, cores = 0;
  while (readLine(from, line)) {
    if (line.rfind("measure ", 0) == 0) {
      shared.measureStart = std::atof(line.c_str() + 8);
      shared.phase = Measuring;
      cpuAtStart = processCpu();
      startedAt = steadySeconds();
    } else if (line == "drain") {
      shared.phase = Draining;
      const double took = steadySeconds() - startedAt;
      if (cpuAtStart >= 0 && took > 0) cores = (processCpu() - cpuAtStart) / took;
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
  std::fprintf(to, "cpu %.17g\nend\n", cores);
  std::fflush(to);
  _exit(0);
}

}  // namespace

LoadProcess::~LoadProcess() {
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

bool LoadProcess::start(Shared& shared, int firstRoom, int rooms, int threads,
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

void LoadProcess::ends(std::vector<int>& fds) const {
  fds.push_back(to_);
  fds.push_back(from_);
}

void LoadProcess::listen() {
  reader_ = std::thread([this] { read(); });
}

void LoadProcess::say(const std::string& line) {
  const std::string l = line + "\n";
  if (to_ >= 0 && write(to_, l.data(), l.size()) != ssize_t(l.size())) {
    // It has gone; finish() tells.
  }
}

bool LoadProcess::finish(Counters& into, std::string* error) {
  if (reader_.joinable()) reader_.join();
  const int status = reap();
  if (!complete_) {
    *error = fmt::format("a load process ended without its figures ({})", describeStatus(status));
    return false;
  }
  into.merge(counters_);
  into.toServer.merge(counters_.toServer);
  into.fromServer.merge(counters_.fromServer);
  into.loadCpu += counters_.loadCpu;
  return true;
}

void LoadProcess::read() {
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
    } else if (word == "cpu") {
      words >> counters_.loadCpu;
    } else if (word == "end") {
      complete_ = histograms == 3;
      break;
    }
  }
  std::fclose(in);
  ended_ = true;
}

int LoadProcess::reap() {
  int status = 0;
  if (pid_ > 0)
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  pid_ = -1;
  return status;
}

}  // namespace kostka::room::load
