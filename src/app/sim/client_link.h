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

#include <functional>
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

using DumpSink = std::function<void(const std::string&)>;

// A client seen from the coordinator: a process of its own (ClientProcess) or a world in the
// coordinator's process (startClientInProcess in runner.h). Its first reply answers its start.
class Client {
 public:
  virtual ~Client() = default;
  // False when the client is gone.
  virtual bool send(const Json& command) = 0;
  // The reply to the last command; dump lines before it go to `dump`. False when the client
  // is gone.
  virtual bool reply(Json& out, const DumpSink& dump) = 0;
  // Ends the client after {"finish": true}; its exit status.
  virtual int wait() = 0;
};

class ClientProcess : public Client {
 public:
  // Starts this program again as client `index` with `arguments` after the program name.
  bool start(int index, const std::vector<std::string>& arguments, std::string& error);
  ~ClientProcess() override;

  bool send(const Json& command) override;
  bool reply(Json& out, const DumpSink& dump) override;
  // Waits for the process to end; its exit status (2 when it did not end normally).
  int wait() override;
  int index() const { return index_; }

 private:
  bool readLine(std::string& line);

  int index_ = -1;
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

}  // namespace kostka::sim
