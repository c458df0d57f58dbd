#include "engine/random.h"

#include "engine/world.h"

namespace kostka {

int Random::rangeInclusive(int lo, int hi) {
  if (hi < lo) std::swap(lo, hi);
  // Own reduction rather than a standard distribution, so sequences match on every library.
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = gen_();
  while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}

float Random::range(float lo, float hi) {
  double u = double(gen_() >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
  return float(lo + (hi - lo) * u);
}

}  // namespace kostka
