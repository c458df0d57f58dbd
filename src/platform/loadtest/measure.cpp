/*
 * Sorts latencies into fixed steps so that percentiles need no list of samples, and carries such
 * histograms between processes as lines of text. Histograms and tallies merge by adding counts, so
 * partial results can be combined in any order before a percentile is read.
 */
#include "platform/loadtest/measure.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace kostka::room {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Histogram::add(double ms) {
  max = std::max(max, ms);
  // A hundred steps to the millisecond: 0.257 ms lands in step 25, a negative value in step 0, and
  // 1000 ms or more in step 100000.
  ++counts[size_t(std::clamp(ms * 100.0, 0.0, double(kBuckets)))];
  ++total;
}

void Histogram::merge(const Histogram& o) {
  for (size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
  total += o.total;
  max = std::max(max, o.max);
}

double Histogram::percentile(double p) const {
  if (total == 0) return 0;
  // Ranks count from 1: with 100 samples and p 0.99, 98.01 is cut to 98, so the 99th smallest is
  // sought.
  const uint64_t rank = uint64_t(p * double(total - 1)) + 1;
  uint64_t seen = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    seen += counts[i];
    // The middle of the step stands for its samples: step 25 gives 0.255 ms.
    if (seen >= rank) return (double(i) + 0.5) / 100.0;
  }
  return max;
}

void Tally::merge(const Tally& o) {
  sent += o.sent;
  delivered += o.delivered;
  misdelivered += o.misdelivered;
  outOfOrder += o.outOfOrder;
  failures += o.failures;
  latency.merge(o.latency);
}

std::string summaryJson(int rooms, int players, double deliveredPerSecond, double p50Ms,
                        double p99Ms, double serverCpu, uint64_t errors, const std::string& extra) {
  return fmt::format(
      "{{\"rooms\": {}, \"players\": {}, \"delivered_per_s\": {:.1f}, \"p50_ms\": {:.3f}, "
      "\"p99_ms\": {:.3f}, \"server_cpu\": {:.3f}, \"errors\": {}{}{}}}",
      rooms, players, deliveredPerSecond, p50Ms, p99Ms, serverCpu, errors,
      extra.empty() ? "" : ", ", extra);
}

void raiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    // Raising the soft limit as far as the hard one needs no privilege.
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

void writeHistogram(FILE* out, const Histogram& h) {
  // Seventeen significant digits let the reader get back the same double.
  std::string line = fmt::format("histogram {} {:.17g}", h.total, h.max);
  for (size_t i = 0; i < h.counts.size(); ++i)
    if (h.counts[i] != 0) line += fmt::format(" {} {}", i, h.counts[i]);
  std::fprintf(out, "%s\n", line.c_str());
}

bool readHistogram(std::istringstream& in, Histogram& h) {
  uint64_t total = 0, seen = 0;
  double max = 0;
  if (!(in >> total >> max)) return false;
  size_t step = 0;
  uint64_t count = 0;
  while (in >> step >> count) {
    if (step >= h.counts.size()) return false;
    h.counts[step] += count;
    seen += count;
  }
  // A line that lost steps on the way no longer adds up to its total and is refused.
  if (seen != total) return false;
  h.total += total;
  h.max = std::max(h.max, max);
  return true;
}

bool readLine(FILE* in, std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return true;
    line += char(c);
  }
  // A last line that ends without a newline still counts as one.
  return !line.empty();
}

}  // namespace kostka::room
