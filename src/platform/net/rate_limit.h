#pragma once
// A token bucket: `rate` tokens a second, at most `burst` saved up. Servers keep one per peer so
// that a client flooding messages is held to the rate without hurting the others.
#include <algorithm>

namespace kostka::net {

class TokenBucket {
 public:
  TokenBucket(double rate = 200, double burst = 400) : rate_(rate), burst_(burst), tokens_(burst) {}

  // Takes one token at time `now` (seconds, any steady origin); false when none is left.
  bool take(double now) {
    if (last_ < 0) last_ = now;
    tokens_ = std::min(burst_, tokens_ + (now - last_) * rate_);
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double rate_, burst_, tokens_;
  double last_ = -1;
};

}  // namespace kostka::net
