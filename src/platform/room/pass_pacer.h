#pragma once
// How long a room worker leaves between its passes. At least the server's pass interval; a
// worker that is busy stretches it, up to a limit. At 16,000 players a datagram carries one
// or two messages at 1 ms passes and the kernel's send path is two thirds of the CPU: a longer
// pass puts more of what is due to a peer in one datagram, which is less work per message just
// when the work is what holds everything up. A lightly loaded worker keeps the shortest passes.
#include <algorithm>

namespace kostka::room {

class PassPacer {
 public:
  // A worker busier than this share of its passes stretches them.
  static constexpr double kBusyShare = 1.0 / 3.0;

  // `least` seconds between passes; `stretch` the most a busy worker multiplies it by (1: never).
  PassPacer(double least, double stretch) : least_(least), most_(least * std::max(1.0, stretch)) {}

  // The CPU time the last pass took.
  void worked(double seconds) {
    // Smoothed over about 16 passes: one long pass (a newcomer's room list, a page of the
    // lobby) says little about the next.
    work_ += (std::max(0.0, seconds) - work_) / 16.0;
  }
  // Seconds from the start of one pass to the start of the next, at least.
  double interval() const { return std::clamp(work_ / kBusyShare, least_, most_); }

 private:
  double least_, most_;
  double work_ = 0;
};

}  // namespace kostka::room
