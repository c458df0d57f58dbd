/*
 * Runs a server program as a child process for the length of a load test and checks that it
 * answers. start() forks it with its output on a pipe, and a reader thread drains that pipe, keeps
 * the last lines and picks the bound port out of them, which wakes start(). probeServer() then
 * waits for a handshake, and stop() ends the child, reaps it and joins the reader. The reader
 * shares tail_, port_ and eof_ under mutex_; pid_, reaped_ and status_ have no lock, so start(),
 * alive() and stop() must not run at the same time. The signal handler touches only the two
 * atomics.
 */
#include "platform/loadtest/server_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/room/client.h"

namespace kostka::room::load {

std::atomic<bool> interrupted{false};

namespace {

// Zero while there is no child, which the handler checks before it kills: kill() with pid 0 would
// hit the caller's own process group.
std::atomic<pid_t> childPid{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

extern "C" void onInterrupt(int sig) {
  if (interrupted) {
    const pid_t child = childPid.load();
    if (child > 0) kill(child, SIGKILL);
    // The signal stays blocked while its handler runs, so the raised one is delivered on return
    // and then takes the default action, ending the process.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  interrupted = true;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared so that an interrupt from an earlier run does not end this one.
  interrupted = false;
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  // Blocking calls such as the reader's read() resume after the handler instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old_[i]);
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

// On Linux a raw status of 256 gives "exit status 1", and 9 gives "signal Killed".
std::string describeStatus(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", strsignal(WTERMSIG(status)));
  return fmt::format("wait status {}", status);
}

bool ServerProcess::start(const std::string& program, const LoadTestOptions& o, double timeout,
                          std::string* error) {
  // Checked before the fork because a child whose execve fails can only exit with 127, which would
  // lose the reason.
  if (access(program.c_str(), X_OK) != 0) {
    *error = fmt::format("{} cannot be run: {}", program, std::strerror(errno));
    return false;
  }
  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<std::string> args = {program,
                                   "server",
                                   "--bind",
                                   "127.0.0.1",
                                   "--room-port",
                                   "0",
                                   "--chat-port",
                                   "0",
                                   "--http-port",
                                   "0",
                                   "--app-version",
                                   o.appVersion,
                                   "--pass-ms",
                                   fmt::format("{}", o.passMs),
                                   "--pass-stretch",
                                   fmt::format("{}", o.passStretch),
                                   "--threads",
                                   fmt::format("{}", std::max(1, o.serverThreads)),
                                   "--rooms-per-worker",
                                   fmt::format("{}", std::max(0, o.roomsPerWorker))};
  std::vector<std::string> env;
  static const std::string kPerAddress = "KOSTKA_ROOM_PEERS_PER_ADDRESS=";
  // An inherited setting is left out so that the child sees just the one added below. The prefix
  // includes the '=', so longer names that begin alike are kept.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, kPerAddress.c_str(), kPerAddress.size()) != 0) env.emplace_back(*e);
  env.push_back(kPerAddress + "0");  // every player comes from loopback
  // These point into the strings of args and env, so neither vector may change from here until
  // execve. Both lists need the closing null.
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
    // The parent may have died before prctl took effect, and then no signal would come. On Linux
    // the death signal follows the thread that forked, so the thread calling start() has to
    // outlive the server.
    if (getppid() != parent) _exit(127);
    // Its own process group: a terminal interrupt reaches the load generator only, which
    // then stops the server after the players.
    setpgid(0, 0);
    if (devNull >= 0) dup2(devNull, 0);
    // dup2 clears close-on-exec on the copies, so descriptors 1 and 2 survive execve while the
    // pipe's own ends do not.
    dup2(out[1], 1);
    dup2(out[1], 2);
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // Saved because the close calls below may overwrite errno.
  const int forkErrno = errno;
  // While the parent held a write end, the reader would never see the end of the pipe.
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
  // Copied before stop(), which makes the reader set eof_ as well and would turn a timeout into
  // "ended".
  const bool ended = eof_;
  // stop() joins the reader, and the reader needs this mutex to finish; holding it here would
  // deadlock.
  lock.unlock();
  const std::string how = stop();
  *error = ended ? fmt::format("{}, before it came up", how)
                 : fmt::format("it did not report its port within {} s", timeout);
  return false;
}

// Polls without blocking. The call that sees the end also reaps the child and keeps its status for
// stop(); after that reaped_ prevents another waitpid on a pid the system may have given away. A
// failing waitpid counts as ended, with status 0.
bool ServerProcess::alive() {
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

double ServerProcess::cpuSeconds() const {
  std::ifstream f(fmt::format("/proc/{}/stat", pid_));
  std::string line;
  if (pid_ <= 0 || !std::getline(f, line)) return -1;
  // The name (field 2) is in parentheses and may hold anything; utime and stime are fields
  // 14 and 15.
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream in(line.substr(paren + 1));
  std::string skip;
  // The text after the parenthesis begins at field 3, so eleven words are skipped to reach field
  // 14. With 100 ticks per second, 250 user and 50 system ticks give 3.0 seconds.
  for (int field = 3; field <= 13; ++field) in >> skip;
  unsigned long long user = 0, system = 0;
  if (!(in >> user >> system)) return -1;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Safe to repeat: once pid_ is -1 it returns the stored result. A child that had ended before the
// call is a problem even with exit status 0, since nobody asked it to end.
std::string ServerProcess::stop() {
  if (pid_ <= 0) return problem_;
  const bool early = !alive();
  if (!early) {
    kill(pid_, SIGTERM);
    // 500 waits of 10 ms make the 5 s grace period, and alive() reaps the child as soon as it
    // ends.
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
  // After a SIGTERM, both exit status 0 and death by that signal count as stopping as asked. A
  // message about a forced kill is already in problem_ and is kept.
  if (early)
    problem_ = fmt::format("it ended by itself ({})", describeStatus(status_));
  else if (problem_.empty() && !(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) &&
           !(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGTERM))
    problem_ = fmt::format("it stopped with {}", describeStatus(status_));
  childPid = 0;
  pid_ = -1;
  // Joined before the close, because the reader still uses out_ and the number could be reused by
  // another open.
  if (reader_.joinable()) reader_.join();  // the pipe ends with the process
  close(out_);
  out_ = -1;
  return problem_;
}

std::string ServerProcess::outputTail() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const std::string& l : tail_) all += "  | " + l + "\n";
  return all;
}

// A read may end in the middle of a line, so the rest waits in partial for the next one. eof_ is
// set after the last line is handled, so a port in it is known before start() is told of the end.
void ServerProcess::readOutput() {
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

void ServerProcess::line(const std::string& text) {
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

namespace {

struct Probe : RoomListener {
  bool connected = false;
  std::string failure;
  void connectedToMaster() override { connected = true; }
  void connectionFailed(const std::string& why) override { failure = why; }
  void disconnected(const std::string& why) override { failure = why; }
};

}  // namespace

bool probeServer(const Shared& shared, double timeout, ServerProcess* process, std::string* error) {
  Probe probe;
  RoomClient client{&probe};
  ConnectOptions c;
  c.address = shared.address;
  c.port = shared.port;
  c.appVersion = shared.options.appVersion;
  c.playerName = "loadtest-probe";
  c.timeoutMs = uint32_t(timeout * 1000);
  // A refusal may have left its reason in the listener already; otherwise a general one is used.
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
    // Notices a dead server at once instead of waiting out the timeout. process may be null, and
    // then only the handshake and the clock decide.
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
  // An interrupt replaces any other reason, but does not undo a handshake that succeeded.
  if (interrupted && !ok) *error = "interrupted";
  client.disconnect();
  // The client is serviced for about 20 ms more after disconnect() before it is destroyed.
  for (int i = 0; i < 20; ++i) {
    client.service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ok;
}

}  // namespace kostka::room::load
