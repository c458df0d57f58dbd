#pragma once
// The engine log: lines go to standard error and are kept so that tools (the scenario runner)
// can read what was logged since they last looked.
#include <fmt/format.h>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kostka::log {

enum class Level { Info, Warning, Error };

// What the log keeps for tools: the lines not yet taken and the texts logged once. A process
// keeps one; a tool that runs several games on threads of their own gives each its own
// (keepIn), so each one reads its own lines.
struct Kept {
  std::deque<std::string> recent;
  std::unordered_set<std::string> seenOnce;
};
// Keeps what this thread logs from now on in `kept` (nullptr: the process's own).
void keepIn(Kept* kept);

void write(Level level, std::string_view text);
// Lines logged since the last call, oldest first.
std::vector<std::string> takeRecent();
// Silences standard error output (the lines are still kept), for tools that print JSON.
void setQuiet(bool quiet);
// Logs a line only the first time this exact text is seen.
void once(Level level, std::string_view text);

template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
  write(Level::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warning(fmt::format_string<A...> f, A&&... a) {
  write(Level::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
  write(Level::Error, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace kostka::log
