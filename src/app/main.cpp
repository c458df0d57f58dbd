// The kostka executable: the game, and the tools built into it (sim, server, ...). Without a
// subcommand it starts the game; each subcommand registers itself in its own file.
#include <CLI/CLI.hpp>

#include "app/command.h"

namespace kostka::app {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

bool registerCommand(Command command) {
  commands().push_back(std::move(command));
  return true;
}

}  // namespace kostka::app

int main(int argc, char** argv) {
  using namespace kostka::app;
  CLI::App app{"Kostka: a cube-world action game"};
  app.require_subcommand(0, 1);
  std::vector<std::pair<CLI::App*, Command*>> subs;
  Command* fallback = nullptr;
  for (Command& c : commands()) {
    if (c.name.empty()) {
      // The command without a name is what runs when none is given: the game itself.
      fallback = &c;
      c.configure(app);
      continue;
    }
    CLI::App* sub = app.add_subcommand(c.name, c.help);
    c.configure(*sub);
    subs.emplace_back(sub, &c);
  }
  CLI11_PARSE(app, argc, argv);
  for (auto& [sub, c] : subs)
    if (sub->parsed()) return c->run();
  return fallback ? fallback->run() : 0;
}
