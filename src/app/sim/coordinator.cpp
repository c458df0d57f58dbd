#include "app/sim/coordinator.h"

#include <fmt/format.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/sim/client_link.h"
#include "app/sim/expect.h"
#include "app/sim/lossy_link.h"
#include "app/sim/script.h"
#include "platform/chat/chat_server.h"
#include "platform/room/server.h"

namespace kostka::sim {
namespace {

// The services' ports come from below the system's range for outgoing sockets (32768 and up on
// Linux), so that a service stopped by a step finds its port free when it starts again: a port
// the system handed out could meanwhile go to any client socket of the scripts running beside.
constexpr int kServicePortLow = 20000, kServicePortHigh = 32000;
constexpr int kServicePortTries = 32;

uint16_t anyServicePort() {
  static thread_local std::minstd_rand draw{std::random_device{}()};
  return uint16_t(std::uniform_int_distribution<int>(kServicePortLow, kServicePortHigh - 1)(draw));
}

void report(const std::string& line) {
  std::fprintf(stderr, "kostka sim: %s\n", line.c_str());
}

struct Stop {
  int status;
  std::string message;
};

// What a client said after its last command.
struct ClientCounters {
  uint64_t sent = 0, handled = 0;
  bool quiet = true;
};

class Coordinator {
 public:
  Coordinator(const Options& options, const Script& script,
              const std::function<void(const std::string&)>& printDump)
      : options_(options),
        script_(script),
        print_(printDump),
        clients_(size_t(script.clients)),
        counters_(size_t(script.clients)) {}

  int run() {
    ::signal(SIGPIPE, SIG_IGN);
    try {
      startServices();
      startClients();
      for (const Step& step : script_.steps) {
        current_ = &step;
        runStep(step);
      }
      current_ = nullptr;
    } catch (const Stop& s) {
      if (current_)
        report(
            fmt::format("step {} (client {}): {}", current_->number, current_->client, s.message));
      else
        report(s.message);
      finishClients();
      return s.status;
    }
    return finishClients();
  }

 private:
  // ---- services

  void startServices() {
    if (!options_.server.empty()) return;  // the runner has put it in the environment
    startOnAnyPort([this](uint16_t port) { startRoomServer(port); });
    startOnAnyPort([this](uint16_t port) { startChatServer(port); });
    uint16_t roomFace = roomPort_, chatFace = chatPort_;
    if (script_.link) {
      // The clients see the services only through the link (each direction of its own).
      std::string error;
      roomLink_ = std::make_unique<LossyLink>();
      chatLink_ = std::make_unique<LossyLink>();
      if (!roomLink_->start(roomPort_, *script_.link, options_.seed, error) ||
          !chatLink_->start(chatPort_, *script_.link, options_.seed + 1, error))
        throw Stop{kScriptFault, "the lossy link did not start: " + error};
      roomFace = roomLink_->port();
      chatFace = chatLink_->port();
    }
    ::setenv("KOSTKA_ROOM_SERVER", fmt::format("127.0.0.1:{}", roomFace).c_str(), 1);
    ::setenv("KOSTKA_CHAT_SERVER", fmt::format("127.0.0.1:{}", chatFace).c_str(), 1);
  }

  // Starts a service on a port of its own; a port another script holds: the next one drawn.
  template <class Start>
  void startOnAnyPort(Start start) {
    for (int i = 1;; ++i) {
      try {
        return start(anyServicePort());
      } catch (const Stop&) {
        if (i == kServicePortTries) throw;
      }
    }
  }

  void startChatServer(uint16_t port) {
    std::string error;
    chat_ = std::make_unique<chat::ChatServer>();
    if (!chat_->start("127.0.0.1", port, &error))
      throw Stop{kScriptFault, "the chat service did not start: " + error};
    chatPort_ = chat_->port();
  }

  void startRoomServer(uint16_t port) {
    room::ServerOptions o;
    o.port = port;
    // Room lists go out at the next pass: frames here run faster than the clock.
    o.lobbyPushInterval = 0;
    std::string error;
    room_ = room::RoomServer::create(o, &error);
    if (!room_) throw Stop{kScriptFault, "the room service did not start: " + error};
    roomPort_ = room_->port();
    lastServer_ = room_->stats();
  }

  // Lets the services handle what the clients sent in the frame just run. On loopback a
  // datagram is in the receiving socket once sent, so one pass takes all of it.
  // Through a link, what it lets through at this frame's time reaches the services first, and
  // what they answer waits in the link for its own delay.
  void stepServices() {
    const double now = double(framesRun_) / 60.0;
    if (roomLink_) roomLink_->pump(now);
    if (chatLink_) chatLink_->pump(now);
    if (chat_) chat_->service(0);
    serverBusy_ = false;
    if (room_) {
      room::ServerStats before = room_->stats();
      room_->step(0);
      room::ServerStats after = room_->stats();
      serverBusy_ = after.received != before.received || after.dropped != before.dropped ||
                    after.sent != before.sent;
    }
    if (roomLink_) roomLink_->pump(now);
    if (chatLink_) chatLink_->pump(now);
    // Through a link, what the service forwarded is on its way until the client acknowledges it.
    if (roomLink_ && room_ && !room_->transportQuiet()) serverBusy_ = true;
  }

  // ---- clients

  void startClients() {
    if (inProcess()) {
      for (int i = 0; i < script_.clients; ++i) {
        Options o = options_;
        o.clientIndex = i;
        o.seed = options_.seed + uint64_t(i);
        o.seedGiven = true;
        if (i > 0) o.profile.clear();
        clients_[size_t(i)] = startClientInProcess(o, script_);
      }
      for (int i = 0; i < script_.clients; ++i) answer(i);
      return;
    }
    for (int i = 0; i < script_.clients; ++i) {
      std::vector<std::string> args = {"sim",
                                       options_.script,
                                       "--client-index",
                                       std::to_string(i),
                                       "--seed",
                                       std::to_string(options_.seed + uint64_t(i))};
      if (i == 0 && !options_.profile.empty())
        args.insert(args.end(), {"--profile", options_.profile});
      if (!options_.renderDir.empty()) args.insert(args.end(), {"--render", options_.renderDir});
      auto c = std::make_unique<ClientProcess>();
      std::string error;
      if (!c->start(i, args, error))
        throw Stop{kScriptFault, fmt::format("client {} did not start: {}", i, error)};
      clients_[size_t(i)] = std::move(c);
    }
    for (int i = 0; i < script_.clients; ++i) answer(i);
  }

  int finishClients() {
    if (roomLink_)
      report(fmt::format("link: {} datagram(s) relayed, {} lost",
                         roomLink_->relayed() + chatLink_->relayed(),
                         roomLink_->dropped() + chatLink_->dropped()));
    int status = kPassed;
    for (auto& c : clients_) {
      if (!c) continue;
      Json finish = Json::object();
      finish["finish"] = true;
      c->send(finish);
    }
    for (auto& c : clients_) {
      if (!c) continue;
      int s = c->wait();
      if (status == kPassed) status = s;
      c.reset();
    }
    return status;
  }

  // Reads client i's reply to its last command; a failure there stops the run.
  Json answer(int i) {
    Json r;
    if (!clients_[size_t(i)]->reply(r, print_))
      throw Stop{kScriptFault, fmt::format("client {} stopped unexpectedly", i)};
    ClientCounters& c = counters_[size_t(i)];
    c.sent = r.value("sent", c.sent);
    c.handled = r.value("handled", c.handled);
    c.quiet = r.value("quiet", true);
    if (r.contains("status")) throw Stop{r["status"].get<int>(), r.value("message", "")};
    return r;
  }

  void command(int i, const Json& cmd) {
    if (!clients_[size_t(i)]->send(cmd))
      throw Stop{kScriptFault, fmt::format("client {} stopped unexpectedly", i)};
  }

  // One frame on every client (they run side by side), then the services.
  void frame(int except = -1) {
    if (script_.realtime) {
      auto now = std::chrono::steady_clock::now();
      if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
      nextFrame_ = std::max(now, nextFrame_) + std::chrono::microseconds(16667);
    }
    Json cmd = Json::object();
    cmd["frames"] = 1;
    for (int i = 0; i < script_.clients; ++i)
      if (i != except) command(i, cmd);
    for (int i = 0; i < script_.clients; ++i)
      if (i != except) answer(i);
    ++framesRun_;
    stepServices();
  }

  // ---- settling

  // Nothing is in flight: no client sent anything in the last frame, every reliable message a
  // client sent earlier has been acknowledged by the service (so the service has handled it),
  // and the service neither received nor forwarded anything in its last pass (so whatever it
  // forwarded before has been handled by its recipients in this frame). With a room service of
  // our own, that holds after one quiet frame; a service elsewhere cannot be watched, so there
  // the clients must stay quiet, receiving nothing, for three frames in a row.
  void settle(const Step& s) {
    int quietFrames = 0;
    const int needed = room_ ? 1 : 3;
    std::vector<ClientCounters> before = counters_;
    for (int f = 0; f < s.frames; ++f) {
      before = counters_;
      frame();
      bool quiet = !serverBusy_;
      for (size_t i = 0; i < counters_.size(); ++i) {
        if (counters_[i].sent != before[i].sent || !counters_[i].quiet) quiet = false;
        if (!room_ && counters_[i].handled != before[i].handled) quiet = false;
      }
      quietFrames = quiet ? quietFrames + 1 : 0;
      if (quietFrames >= needed) return;
    }
    std::string flight;
    for (size_t i = 0; i < counters_.size(); ++i) {
      if (counters_[i].sent != before[i].sent)
        flight += fmt::format("; client {} sent {} message(s) in the last frame", i,
                              counters_[i].sent - before[i].sent);
      if (!counters_[i].quiet)
        flight += fmt::format("; client {} has messages the service has not acknowledged", i);
    }
    if (serverBusy_)
      flight += script_.link ? "; the room service or the link was still receiving or forwarding"
                             : "; the room service was still receiving or forwarding";
    throw Stop{kScriptFault, fmt::format("settle: not settled after {} frame(s){}", s.frames,
                                         flight.empty() ? std::string() : flight)};
  }

  // ---- values only the coordinator can read

  // Client i's values of these queries.
  Json read(int i, const std::vector<std::string>& queries) {
    Json cmd = Json::object();
    cmd["read"] = queries;
    command(i, cmd);
    Json r = answer(i);
    return r.value("values", Json::array());
  }

  // For an expect or dump step: every client's value of each {"same": QUERY}, and the room's
  // buffered calls from our own service.
  void readForStep(const Step& s, Json& cmd) {
    std::vector<std::string> same;
    bool buffered = false;
    for (auto& [q, e] : s.expects) {
      sameQueries(e, same);
      buffered = buffered || q.text == "net:buffered";
    }
    for (const Query& q : s.dumps) buffered = buffered || q.text == "net:buffered";
    if (!same.empty()) {
      std::vector<Json> each;
      for (int i = 0; i < script_.clients; ++i) each.push_back(read(i, same));
      Json values = Json::object();
      for (size_t k = 0; k < same.size(); ++k) {
        Json all = Json::array();
        for (const Json& v : each) all.push_back(k < v.size() ? v[k] : Json(nullptr));
        values[same[k]] = std::move(all);
      }
      cmd["same"] = std::move(values);
    }
    if (buffered) {
      Json calls = Json::array();
      const Json room = read(s.client, {"net:room"});
      if (!room_ && options_.server.empty() == false)
        throw Stop{kScriptFault, "net:buffered: the room service given by --server cannot be read"};
      if (room_ && !room.empty() && room[0].is_string())
        for (const room::RoomServer::KeptCall& c : room_->bufferedCalls(room[0].get<std::string>()))
          calls.push_back({{"method", c.method}, {"view", c.view}, {"sender", c.sender}});
      cmd["given"] = {{"net:buffered", std::move(calls)}};
    }
  }

  // ---- steps

  void runStep(const Step& s) {
    switch (s.verb) {
      case Step::Verb::Wait:
      case Step::Verb::Frames:
        for (int f = 0; f < s.frames; ++f) frame();
        return;
      case Step::Verb::Settle:
        return settle(s);
      case Step::Verb::Server:
        if (options_.server.empty() == false)
          throw Stop{kScriptFault, "the room service given by --server cannot be stopped here"};
        // Both services unless the step names one; each comes back on its own port.
        if (s.name != "chat") {
          if (s.text == "stop") {
            room_.reset();
            serverBusy_ = false;
          } else if (!room_) {
            startRoomServer(roomPort_);
          }
        }
        if (s.name != "room") {
          if (s.text == "stop")
            chat_.reset();
          else if (!chat_)
            startChatServer(chatPort_);
        }
        return;
      default:
        break;
    }
    Json cmd = Json::object();
    cmd["step"] = s.number - 1;
    readForStep(s, cmd);
    command(s.client, cmd);
    Json r = answer(s.client);
    // A step that ran frames of its own (a drag): the others catch up, frame by frame.
    const int ran = r.value("frames", 0);
    if (ran > 0) stepServices();
    for (int f = 0; f < ran; ++f) frame(s.client);
  }

  const Options& options_;
  const Script& script_;
  const std::function<void(const std::string&)>& print_;
  // Drawing stays with client processes: each has its own offscreen context.
  bool inProcess() const { return !options_.clientProcesses && options_.renderDir.empty(); }

  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<ClientCounters> counters_;
  std::unique_ptr<room::RoomServer> room_;
  std::unique_ptr<chat::ChatServer> chat_;
  uint16_t roomPort_ = 0, chatPort_ = 0;
  std::unique_ptr<LossyLink> roomLink_, chatLink_;
  uint64_t framesRun_ = 0;
  room::ServerStats lastServer_;
  bool serverBusy_ = false;
  const Step* current_ = nullptr;
  std::chrono::steady_clock::time_point nextFrame_;
};

}  // namespace

int coordinate(const Options& options, const Script& script,
               const std::function<void(const std::string&)>& printDump) {
  Coordinator c(options, script, printDump);
  return c.run();
}

}  // namespace kostka::sim
