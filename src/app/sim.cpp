// `kostka sim SCRIPT.json`: the scenario runner. Plays a script of waits, input, calls and
// checks against the game, headless, at exactly 60 frames per second of game time; see
// docs/scenarios.md.
#include <CLI/CLI.hpp>

#include "app/command.h"
#include "app/sim/runner.h"

namespace kostka::app {
namespace {

sim::Options options;
CLI::Option* seedOption = nullptr;

void configure(CLI::App& cmd) {
  cmd.add_option("script", options.script, "The scenario script (JSON)")->required();
  cmd.add_option("--profile", options.profile,
                 "Profile store file (created when missing); default: a fresh temporary one");
  seedOption = cmd.add_option("--seed", options.seed,
                              "Seed of the engine's random generator (default: the script's "
                              "\"seed\", or 1)");
  cmd.add_option("--render", options.renderDir,
                 "Draw offscreen; screenshot steps write PNG files into this folder");
  cmd.add_option("--server", options.server,
                 "HOST:PORT of the room service instead of the embedded one");
  cmd.add_flag("--client-processes", options.clientProcesses,
               "Run the clients of a script with several as a process each, rather than on "
               "threads of this process with a world each");
  // Set by the coordinator of a script with several clients for each client it starts.
  cmd.add_option("--client-index", options.clientIndex)->group("");
}

const bool registered = registerCommand({"sim", "Run a scenario script headless", configure, [] {
                                           options.seedGiven =
                                               seedOption && seedOption->count() > 0;
                                           return sim::run(options);
                                         }});

}  // namespace
}  // namespace kostka::app
