#pragma once
// Subcommands of the kostka executable. Each lives in its own file and registers itself:
//
//   static const bool registered = kostka::app::registerCommand({
//       "server", "Run the room and chat services",
//       [](CLI::App& cmd) { cmd.add_option("--room-port", port); },
//       [] { return runServer(port); }});
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kostka::app {

struct Command {
  std::string name;
  std::string help;
  // Adds the command's options to its CLI11 subcommand.
  std::function<void(CLI::App&)> configure;
  // Runs the command once its options are parsed; returns the exit status.
  std::function<int()> run;
};

bool registerCommand(Command command);
std::vector<Command>& commands();

}  // namespace kostka::app
