#pragma once
// The load generator's own server: `kostka server` as a child process, the interrupt that
// stops it, and the probe that waits for its handshake.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/loadtest/run_state.h"

namespace kostka::room::load {

// Set by SIGINT, SIGTERM or SIGHUP during a run with a server process: the run ends early (as
// a failure) and stops the server on its way out. A second signal kills the server at once
// and ends this process as the signal would.
// (Lock-free atomics: the handler may run on any thread.)
extern std::atomic<bool> interrupted;

// Catches those signals while it lives.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
};

// "exit status N", "signal NAME" for a status from waitpid.
std::string describeStatus(int status);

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
             std::string* error);

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

  // False once it has ended (it is reaped then).
  bool alive();

  // User and system time so far, in seconds (all its threads); -1 when unreadable.
  double cpuSeconds() const;

  // Stops it (SIGTERM; SIGKILL after a grace period) and reaps it. Empty when it ended as
  // asked, else how it ended.
  std::string stop();

  std::string outputTail() const;

 private:
  void readOutput();
  // "kostka server: room service on 127.0.0.1:PORT (game version ...)"
  void line(const std::string& text);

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
bool probeServer(const Shared& shared, double timeout, ServerProcess* process, std::string* error);

}  // namespace kostka::room::load
