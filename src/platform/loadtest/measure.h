#pragma once
// What the load generator and the bots measure alike: relay latencies in a histogram, the
// clock both sides read, and the one JSON summary line both print.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kostka::room {

// Seconds on the steady clock, which every client thread of a run reads the same.
double steadySeconds();

// Latencies in 10 microsecond steps up to one second (longer ones count in the last step).
struct Histogram {
  static constexpr int kBuckets = 100000;
  std::vector<uint64_t> counts = std::vector<uint64_t>(kBuckets + 1, 0);
  uint64_t total = 0;
  double max = 0;

  void add(double ms);
  void merge(const Histogram& o);
  // 0 when empty.
  double percentile(double p) const;
};

// What the players of one client thread counted: messages sent, delivered as meant, delivered
// to a player they were not meant for, delivered out of order, failed players, and the relay
// latency at the receiver.
struct Tally {
  uint64_t sent = 0, delivered = 0, misdelivered = 0, outOfOrder = 0, failures = 0;
  Histogram latency;
  void merge(const Tally& o);
};

// {"rooms": R, "players": N, "delivered_per_s": X, "p50_ms": A, "p99_ms": B,
//  "server_cpu": C, "errors": E}, with `extra` ("\"key\": value, ...") before the brace.
std::string summaryJson(int rooms, int players, double deliveredPerSecond, double p50Ms,
                        double p99Ms, double serverCpu, uint64_t errors,
                        const std::string& extra = "");

// A histogram as one line to another process: "histogram TOTAL MAX STEP COUNT STEP COUNT ...",
// its non-empty steps. readHistogram reads what follows the word "histogram" and adds it.
void writeHistogram(FILE* out, const Histogram& h);
bool readHistogram(std::istringstream& in, Histogram& h);
// One line without its end; false at the end of the stream.
bool readLine(FILE* in, std::string& line);

// Many clients in one process hold many sockets.
void raiseFileLimit();

// Where in one interval of `perSecond` a sender first sends, so that the senders of a run
// spread over the interval as real clients would (`slots` a prime, against patterns).
inline double spreadStart(int index, int slots, double perSecond) {
  return double(index % slots) / double(slots) / perSecond;
}

// Disconnects each player's client and services them a moment, so the goodbyes go out.
template <class P>
void sayGoodbye(const std::vector<P*>& players) {
  for (P* p : players) p->client.disconnect();
  for (int i = 0; i < 50; ++i) {
    for (P* p : players) p->client.service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kostka::room
