#pragma once
// Load processes: child processes of the load generator that run the players of a share of the
// rooms each and send back every latency sample, so that one run's percentiles are of all of
// them.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/loadtest/run_state.h"

namespace kostka::room::load {

// The parent's side of one load process.
class LoadProcess {
 public:
  LoadProcess() = default;
  LoadProcess(const LoadProcess&) = delete;
  LoadProcess& operator=(const LoadProcess&) = delete;
  ~LoadProcess();

  // Forks it; `inherited` are the parent's pipe ends to the load processes before it, which
  // the child closes.
  bool start(Shared& shared, int firstRoom, int rooms, int threads,
             const std::vector<int>& inherited, std::string* error);
  // The pipe ends the next children must close.
  void ends(std::vector<int>& fds) const;
  // Starts reading what it says (after every process is forked, so no child inherits a thread).
  void listen();

  void say(const std::string& line);
  int ready() const { return ready_.load(); }
  bool ended() const { return ended_.load(); }

  // After "done": waits for its figures and reaps it. False (and why) when it ended without
  // them.
  bool finish(Counters& into, std::string* error);

 private:
  void read();
  int reap();

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::thread reader_;
  std::atomic<int> ready_{0};
  std::atomic<bool> ended_{false};
  bool complete_ = false;  // the reader's until it is joined
  Counters counters_;
};

}  // namespace kostka::room::load
