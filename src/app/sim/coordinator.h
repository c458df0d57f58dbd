#pragma once
// Scripts with several clients: every client is a process of its own (the single-client runner,
// driven step by step over a pipe, see client_link.h), or with --in-process a world in this
// process driven through the same commands. The coordinator owns the room and chat services on
// loopback (unless --server names a room service), routes each step to its client and advances
// all clients together, frame by frame, stepping the room service between frames so that what
// one client sends in a frame is handled by the others in the next.
#include <functional>
#include <string>

#include "app/sim/runner.h"

namespace kostka::sim {

struct Script;

int coordinate(const Options& options, const Script& script,
               const std::function<void(const std::string&)>& printDump);

}  // namespace kostka::sim
