#pragma once
// The scenario runner: plays a script against the game, headless, at exactly 60 frames per
// second of game time, and reports through its exit status and the dump lines on stdout.
#include <cstdint>
#include <memory>
#include <string>

#include "app/sim/client_link.h"

namespace kostka::sim {

struct Options {
  std::string script;
  std::string profile;  // empty: a fresh store in a temporary file
  uint64_t seed = 1;
  bool seedGiven = false;  // --seed given: it wins over the script's own "seed"
  std::string renderDir;   // empty: no drawing
  std::string server;      // HOST:PORT of the room service; empty: the embedded one
  // >= 0: this process is that client of a script with several clients, driven by the
  // coordinator over its standard input and output.
  int clientIndex = -1;
  // A script with several clients runs them as a process each, rather than on threads of this
  // process with a world each (which finishes sooner; with --render they are processes anyway).
  bool clientProcesses = false;
};

// Exit statuses.
constexpr int kPassed = 0;
constexpr int kExpectationFailed = 1;
constexpr int kScriptFault = 2;
constexpr int kProfileLost = 3;  // the run ended, but the profile could not be saved at exit

int run(const Options& options);

struct Script;
// Client `options.clientIndex` of a script with several, run in this process on a thread of its
// own: a world, profile, input and network clients of its own. Its dump lines come with its
// replies, as a client process's do.
std::unique_ptr<Client> startClientInProcess(const Options& options, const Script& script);

}  // namespace kostka::sim
