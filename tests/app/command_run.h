#pragma once
// Runs a shell command to its end and collects what it printed and its exit status.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kostka::testing {

struct CommandRun {
  int status = -1;
  std::string output;
};

inline CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), int(buffer.size()), p)) run.output += buffer.data();
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kostka::testing
