/*
 * Stores each logged line for tools and, unless quiet, also prints it through spdlog. One mutex
 * guards the process's keeper, the per-thread keepers and the quiet flag. kept() picks the keeper
 * of the calling thread.
 */
#include "engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace kostka::log {
namespace {

// The keeper of the thread's lines (nullptr: the process's own).
thread_local Kept* tKept = nullptr;

struct State {
  std::mutex mutex;
  Kept own;
  bool quiet = false;
  std::shared_ptr<spdlog::logger> logger;

  State() {
    logger = spdlog::stderr_color_mt("kostka");
    logger->set_pattern("[%^%l%$] %v");
  }
};

State& state() {
  static State s;
  return s;
}

// Call with s.mutex held, since threads without a keeper of their own share the process's.
Kept& kept(State& s) {
  return tKept ? *tKept : s.own;
}

constexpr size_t kMaxRecent = 10000;

}  // namespace

void write(Level level, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  kept(s).recent.emplace_back(text);
  if (kept(s).recent.size() > kMaxRecent) kept(s).recent.pop_front();
  if (s.quiet) return;
  switch (level) {
    case Level::Info:
      s.logger->info("{}", text);
      break;
    case Level::Warning:
      s.logger->warn("{}", text);
      break;
    case Level::Error:
      s.logger->error("{}", text);
      break;
  }
}

std::vector<std::string> takeRecent() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> out(kept(s).recent.begin(), kept(s).recent.end());
  kept(s).recent.clear();
  return out;
}

void keepIn(Kept* k) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  tKept = k;
}

void setQuiet(bool quiet) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.quiet = quiet;
}

void once(Level level, std::string_view text) {
  {
    // This scope frees the mutex before write() locks it again; std::mutex isn't recursive.
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!kept(s).seenOnce.emplace(text).second) return;
  }
  write(level, text);
}

}  // namespace kostka::log
