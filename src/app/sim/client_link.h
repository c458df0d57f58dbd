#pragma once
// The line protocol between the coordinator of a script with several clients and its client
// processes (each one the single-client runner of src/app/sim/runner.cpp, started with
// --client-index). Commands go to a client's standard input, one JSON object a line:
//   {"frames": N}   run N frames
//   {"step": I}     run the script's step I (0-based), optionally with "given": {QUERY: V}
//                   (values the coordinator read itself) and "same": {QUERY: [V, ...]} (every
//                   client's value, for {"same": QUERY} tests)
//   {"read": [QUERY, ...]}  read queries, answered as "values": [V, ...] in the reply
//   {"finish": true}
// Each command gets one reply line on the client's standard output, after any dump lines the
// command wrote: {"reply": {"sent": S, "handled": H, "quiet": B, "frames": F,
// ["status": 1|2, "message": TEXT]}}; the counters are its room client's (see
// RoomClient::messagesSent).
#include <sys/types.h>

#include <string>
#include <vector>

#include "app/sim/common.h"

namespace kostka {
class World;
}

namespace kostka::sim {

struct LinkCommand {
  enum class Kind { Frames, Step, Read, Finish };
  Kind kind = Kind::Finish;
  int count = 0;  // frames, or the step's index
  Json given, same;
  std::vector<std::string> queries;  // read
};
LinkCommand parseLinkCommand(const std::string& line);
std::string linkReply(const Json& reply);
Json linkCounters(World& world);

// A client process seen from the coordinator.
class ClientProcess {
 public:
  // Starts this program again as client `index` with `arguments` after the program name.
  bool start(int index, const std::vector<std::string>& arguments, std::string& error);
  ~ClientProcess();

  bool send(const Json& command);
  // The reply to the last command; dump lines before it go to `dump`. False when the client
  // is gone.
  template <class F>
  bool reply(Json& out, F&& dump) {
    std::string line;
    while (readLine(line)) {
      Json j = Json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("reply")) {
        out = j["reply"];
        return true;
      }
      dump(line);
    }
    return false;
  }
  // Waits for the process to end; its exit status (2 when it did not end normally).
  int wait();
  int index() const { return index_; }

 private:
  bool readLine(std::string& line);

  int index_ = -1;
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

}  // namespace kostka::sim
