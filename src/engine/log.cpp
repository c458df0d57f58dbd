#include "engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace kostka::log {
namespace {

struct State {
  std::mutex mutex;
  Kept own;
  Kept* kept = &own;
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

constexpr size_t kMaxRecent = 10000;

}  // namespace

void write(Level level, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.kept->recent.emplace_back(text);
  if (s.kept->recent.size() > kMaxRecent) s.kept->recent.pop_front();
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
  std::vector<std::string> out(s.kept->recent.begin(), s.kept->recent.end());
  s.kept->recent.clear();
  return out;
}

void keepIn(Kept* kept) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.kept = kept ? kept : &s.own;
}

void setQuiet(bool quiet) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.quiet = quiet;
}

void once(Level level, std::string_view text) {
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.kept->seenOnce.emplace(text).second) return;
  }
  write(level, text);
}

}  // namespace kostka::log
