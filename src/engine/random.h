#pragma once
// The random generator; each world has its own (World::random). One seed gives one sequence,
// so scripted runs repeat.
#include <cstdint>
#include <random>

namespace kostka {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed) { gen_.seed(seed); }

  // Any integer from lo to hi, both included.
  int rangeInclusive(int lo, int hi);
  // Any integer from lo to hi, hi excluded (lo when the range is empty).
  int range(int lo, int hiExclusive) {
    return hiExclusive <= lo ? lo : rangeInclusive(lo, hiExclusive - 1);
  }
  // A real number from lo to hi.
  float range(float lo, float hi);
  // A real number from 0 to 1.
  float value() { return range(0.0f, 1.0f); }

 private:
  std::mt19937_64 gen_;
};

}  // namespace kostka
