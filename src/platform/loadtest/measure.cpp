/*
 * Latency samples land in fixed buckets, so results from several threads or processes merge by
 * plain addition and percentiles come from the merged counts; nothing here locks, so each
 * histogram or tally needs one writer at a time.
 */
#include "platform/loadtest/measure.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace kostka::room {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Histogram::add(double ms) {
  max = std::max(max, ms);
  // 2.5 ms goes to bucket 250; the clamp puts negatives in bucket 0 and 1000 ms or more in the
  // extra slot at index kBuckets.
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
  // Ranks count from 1: p = 0.5 of 100 samples gives 49.5, cut to 49, hence the 50th smallest.
  const uint64_t rank = uint64_t(p * double(total - 1)) + 1;
  uint64_t seen = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    seen += counts[i];
    // The bucket's midpoint: bucket 250 reads as 2.505 ms.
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
  // `extra` is inserted unescaped, so it must already be valid JSON members.
  return fmt::format(
      "{{\"rooms\": {}, \"players\": {}, \"delivered_per_s\": {:.1f}, \"p50_ms\": {:.3f}, "
      "\"p99_ms\": {:.3f}, \"server_cpu\": {:.3f}, \"errors\": {}{}{}}}",
      rooms, players, deliveredPerSecond, p50Ms, p99Ms, serverCpu, errors,
      extra.empty() ? "" : ", ", extra);
}

void raiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    // Raising the soft limit up to the hard one needs no privileges.
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace kostka::room
