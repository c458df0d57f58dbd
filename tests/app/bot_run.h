#pragma once
// Runs `kostka bot` to its end and reads the summary it prints last.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace kostka::testing {

struct BotRun {
  int status = -1;
  std::string output;      // standard output and error
  nlohmann::json summary;  // the last line, null when it is no JSON object
};

inline BotRun runBot(const std::string& args) {
  BotRun run;
  const std::string command = std::string(KOSTKA_BINARY) + " bot " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::array<char, 4096> buffer{};
  std::string last;
  while (fgets(buffer.data(), int(buffer.size()), p)) {
    run.output += buffer.data();
    if (buffer[0] == '{') last = buffer.data();
  }
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.summary = nlohmann::json::parse(last, nullptr, false);
  if (!run.summary.is_object()) run.summary = nullptr;
  return run;
}

}  // namespace kostka::testing
