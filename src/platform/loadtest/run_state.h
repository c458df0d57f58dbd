#pragma once
// What the load generator's parts share during one run: its options, its phase, and what the
// players of one client thread count.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/loadtest/loadtest.h"
#include "platform/loadtest/measure.h"

namespace kostka::room::load {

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
  double loadCpu = 0;  // cores the load processes took while measuring
};

// CPU time of the calling thread, and of the whole process, in seconds.
double threadCpu();
double processCpu();

}  // namespace kostka::room::load
