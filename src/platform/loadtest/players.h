#pragma once
// The bots of some rooms on client threads of this process: each joins its room, streams at
// the run's rate, calls the others once a second and checks what reaches it.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/loadtest/run_state.h"

namespace kostka::room::load {

struct Bot;

// The bots of some rooms ([firstRoom, firstRoom + rooms)) on client threads of this process,
// which run until the phase is Done.
class Players {
 public:
  static constexpr size_t kConnectingPerThread = 16;

  Players(Shared& shared, int firstRoom, int rooms, int threads);
  ~Players();
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  int count() const { return int(bots_.size()); }
  int ready() const { return ready_.load(); }

  // Once the phase is Done: waits for the threads and adds up what they counted.
  Counters join();

 private:
  void run(size_t t, size_t threads);
  void measure(const std::vector<Bot*>& mine);

  Shared& shared_;
  std::vector<Counters> counters_;
  std::vector<std::unique_ptr<Bot>> bots_;
  std::vector<std::thread> threads_;
  std::atomic<int> ready_{0};
};

}  // namespace kostka::room::load
