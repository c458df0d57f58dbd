#pragma once
// The engine log: lines go to standard error and are kept so that tools (the scenario runner)
// can read what was logged since they last looked.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace kostka::log {

enum class Level { Info, Warning, Error };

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
