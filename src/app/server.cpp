// `kostka server [--room-port P] [--chat-port Q] [--bind ADDR] [--web DIR]`: the room service
// (and the chat service, when one is built in) until interrupted or, with --seconds, for a
// while. Binds loopback unless told otherwise; ports default to the settings "room.port" and
// "chat.port". The HTTP port (setting "room.http_port") answers /health and /metrics, takes
// the browsers' WebSocket connections to both services (/room, /chat) and, with --web, serves
// the browser build from DIR.
#include "app/server.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/cluster_node.h"
#include "app/command.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "platform/chat/chat_server.h"
#include "platform/net/web_gate.h"
#include "platform/room/monitor.h"
#include "platform/room/server.h"

namespace kostka::app {
namespace {

// The stored service lives inside the function, so it is built on first use. Registrations run
// while statics are initialized, in an order that across source files isn't fixed, and a plain
// global might not exist yet when setChatService assigns to it. An empty function means that no
// chat service was registered, which runServer tests before it starts the thread.
ChatService& chatService() {
  static ChatService service;
  return service;
}

// The flags as parsed. In the ports and peersPerAddress, -1 means that the flag was not given and
// resolve() looks at the settings. 0 can't play that part because it is a value a user may ask
// for: any free port, or no limit on connections.
struct ServerCommandOptions {
  int roomPort = -1;
  int chatPort = -1;
  int peersPerAddress = -1;
  int httpPort = -1;
  std::string bind = "127.0.0.1";
  std::string appVersion;
  double seconds = 0;
  double passMs = 1;
  double passStretch = 1;
  int threads = 0;  // 0: the core count
  int roomsPerWorker = 32;
  int maxPeers = 16000;
  std::string directory;  // redis://HOST:PORT[/DB]: a node of a cluster
  std::string nodeId;
  std::string publicAddress;
  std::string web;  // the browser build's folder, served on the HTTP port
};

// A whole number setting from `low` to `high`; a value of another form or out of range is an
// error (a server must not quietly listen somewhere else than configured).
std::optional<int> numberSetting(const char* name, int fallback, int low, int high,
                                 std::string& error) {
  // Only an unset setting gets the fallback. One that is present but bad ends in an error.
  const std::optional<std::string> text = settings::get(name);
  if (!text) return fallback;
  int value = 0;
  const char* end = text->data() + text->size();
  // from_chars stops at the first character that isn't part of the number, so the end must be
  // compared too: "7650x" parses as 7650 with ptr at the "x" and is refused. An empty text, a
  // leading space or a number too large for int is refused as well.
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) {
    error = fmt::format("the setting \"{}\" is \"{}\"; it must be a whole number from {} to {}",
                        name, *text, low, high);
    return std::nullopt;
  }
  return value;
}

// A pass at most every second: the server answers nobody between two.
constexpr double kMaxPassMs = 1000;

// The ports and limits from the flags, else the settings; false (and why) when one is bad.
bool resolve(const ServerCommandOptions& o, room::ServerOptions& so, uint16_t& chatPort,
             uint16_t& httpPort, std::string& error) {
  // Comes first, so settings that failed to load stop the server even when flags would have
  // supplied each port.
  if (auto problem = settings::loadError()) {
    error = "the settings cannot be read: " + *problem;
    return false;
  }
  // A flag from 0 up wins and its setting isn't read, so a bad setting does no harm while its flag
  // is given. The upper bound `high` applies to settings only; flags were checked against their
  // range when parsed.
  auto pick = [&](int flag, const char* name, int fallback, int high) -> std::optional<int> {
    if (flag >= 0) return flag;
    return numberSetting(name, fallback, 0, high, error);
  };
  const auto roomPort = pick(o.roomPort, "room.port", 7650, 65535);
  const auto chat = pick(o.chatPort, "chat.port", 7651, 65535);
  // The fallback is the value `so` arrives with, so the default limit is kept in
  // room::ServerOptions and not repeated here.
  const auto perAddress =
      pick(o.peersPerAddress, "room.peers_per_address", int(so.peersPerAddress), 4095);
  const auto http = pick(o.httpPort, "room.http_port", 7652, 65535);
  // The four picks have all run by now. When several settings are bad, `error` describes the last
  // of them.
  if (!roomPort || !chat || !perAddress || !http) return false;
  // NaN passes any range check: "not inside" is asked, not "outside".
  if (!(o.passMs >= 0 && o.passMs <= kMaxPassMs)) {
    error = fmt::format("--pass-ms is {}; it must be a number of milliseconds from 0 to {}",
                        o.passMs, kMaxPassMs);
    return false;
  }
  if (!(o.passStretch >= 1 && o.passStretch <= 100)) {
    error = fmt::format("--pass-stretch is {}; it must be a number from 1 to 100", o.passStretch);
    return false;
  }
  if (!(o.seconds >= 0 && o.seconds <= 1e9)) {
    error = fmt::format("--seconds is {}; it must be a number of seconds from 0 up", o.seconds);
    return false;
  }
  // Each value has passed a range check by now, as a flag or as a setting, so narrowing to 16 bits
  // loses nothing.
  httpPort = uint16_t(*http);
  so.port = uint16_t(*roomPort);
  so.peersPerAddress = size_t(*perAddress);
  chatPort = uint16_t(*chat);
  // 0 is left out of the comparison: it names no particular port, so two zeros don't collide.
  if (so.port != 0 && so.port == chatPort) {
    error = fmt::format("the room and the chat service cannot share port {}", so.port);
    return false;
  }
  return true;
}

// Filled by the parser through the references configure() hands out and read when the command
// runs, so it must outlive both calls.
ServerCommandOptions options;
// The one stop signal for the whole process: set by the signal handler, the time limit or a failed
// chat service, and watched by the room loop and the chat thread.
std::atomic<bool> stopping{false};

// Does no more than set the flag, since little else may be done inside a signal handler. The
// shutdown itself happens in runServer.
void onSignal(int) {
  stopping = true;
}

// Sets everything up in order of dependence, then serves on this thread until `stopping` is set.
// Returns 2 for a bad configuration, 1 when a part cannot start and 0 after a stop.
int runServer(const ServerCommandOptions& o) {
  room::ServerOptions so;
  so.bindAddress = o.bind;
  so.appVersion = o.appVersion.empty() ? settings::get("room.app_version", "") : o.appVersion;
  // hardware_concurrency() may return 0 when the count is unknown; the max keeps at least one
  // worker.
  so.threads =
      o.threads > 0 ? size_t(o.threads) : size_t(std::max(1u, std::thread::hardware_concurrency()));
  so.roomsPerWorker = size_t(o.roomsPerWorker);
  so.maxPeers = size_t(o.maxPeers);
  so.templates = room::wireTemplates();  // the game's, registered by its wire module
  uint16_t chatPort = 0, httpPort = 0;
  std::string error;
  if (!resolve(o, so, chatPort, httpPort, error)) {
    log::error("kostka server: {}", error);
    return 2;
  }
  // Milliseconds to seconds: the default of 1 becomes 0.001. Must follow resolve(), which has
  // refused NaN and values out of range.
  so.passInterval = o.passMs / 1000.0;
  so.passStretch = o.passStretch;
  // Stays empty without --directory, and the chat service then gets a null bridge. Joining needs
  // the port that resolve() settled, and the directory must be in `so` before the room server is
  // created from it.
  ClusterNode node;
  if (!o.directory.empty()) {
    node = joinCluster(o.directory, o.nodeId, o.publicAddress, o.bind, so.port, &error);
    if (!node.directory) {
      log::error("kostka server: {}", error);
      return 1;
    }
    so.directory = node.directory;
  }
  auto server = room::RoomServer::create(so, &error);
  if (!server) {
    log::error("kostka server: the room service cannot start: {}", error);
    return 1;
  }
  room::ServerMonitor monitor;
  net::WebGate gate;
  // Both services are attached to the gate before it starts listening. The chat's inbox is handed
  // to its thread further down.
  server->acceptWebSockets(gate);
  auto chatWebSockets = gate.route("chat", chatPort);
  if (!o.web.empty() && !std::filesystem::is_regular_file(o.web + "/index.html")) {
    log::error("kostka server: no browser build in '{}' (./kostka web makes one)", o.web);
    return 2;
  }
  // The page callback refers to `monitor`, which is declared before `gate` and so is destroyed
  // after it. Keep that order.
  if (!gate.start(
          o.bind, httpPort, [&monitor](const std::string& path) { return monitor.page(path); },
          o.web, &error)) {
    log::error("kostka server: the health and metrics address cannot start: {}", error);
    return 1;
  }
  monitor.refresh(*server);
  // Until here an interrupt simply ends the process; from here on it asks for an orderly stop.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // The port is asked of the server, not taken from the options, because a configured 0 is
  // replaced by the port actually bound.
  std::printf("kostka server: room service on %s:%u (game version %s, %zu workers)\n",
              so.bindAddress.c_str(), unsigned(server->port()),
              so.appVersion.empty() ? "any" : so.appVersion.c_str(), so.threads);
  std::printf("kostka server: health and metrics on http://%s:%u/health and /metrics\n",
              o.bind.c_str(), unsigned(gate.port()));
  std::printf("kostka server: browsers connect on ws://%s:%u/room and /chat\n", o.bind.c_str(),
              unsigned(gate.port()));
  if (!o.web.empty())
    std::printf("kostka server: the game in the browser at http://%s:%u/\n", o.bind.c_str(),
                unsigned(gate.port()));

  // The thread uses this function's locals by reference, so it has to be joined before they go
  // away.
  std::thread chat;
  if (chatService()) {
    chat = std::thread([&, chatPort] {
      // Blocks for as long as the chat service runs. A nonzero status also stops the rooms, so the
      // server doesn't carry on with half its services.
      if (chatService()(o.bind, chatPort, stopping, node.chat, chatWebSockets) != 0) {
        log::error("kostka server: the chat service stopped with an error");
        stopping = true;
      }
    });
    std::printf("kostka server: chat service on %s:%u\n", o.bind.c_str(), unsigned(chatPort));
  } else {
    std::printf("kostka server: no chat service is built in; rooms only\n");
  }
  // Output to a pipe or file is buffered in blocks; without the flush a program waiting for these
  // lines might not see them while the server runs.
  std::fflush(stdout);

  // With --seconds 0 this moment is already past, which is why the callback tests o.seconds before
  // comparing. The steady clock ignores changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
  server->run(stopping, [&] {
    if (o.seconds > 0 && std::chrono::steady_clock::now() >= end) stopping = true;
    monitor.refresh(*server);
  });
  // Destroying a thread that is still joinable would terminate the program.
  if (chat.joinable()) chat.join();
  auto s = server->stats();
  std::printf("kostka server: stopped (%llu messages handled, %llu dropped)\n",
              (unsigned long long)s.received, (unsigned long long)s.dropped);
  return 0;
}

// The range checks on the port flags also keep a user from typing the -1 that stands for "not
// given". --pass-ms, --pass-stretch and --seconds have no check here; resolve() tests them.
void configure(CLI::App& cmd) {
  cmd.add_option("--room-port", options.roomPort, "Room service port (default: setting room.port)")
      ->check(CLI::Range(0, 65535));
  cmd.add_option("--chat-port", options.chatPort, "Chat service port (default: setting chat.port)")
      ->check(CLI::Range(0, 65535));
  cmd.add_option("--peers-per-address", options.peersPerAddress,
                 "Connections one IP address may hold, 0: no limit (default: setting "
                 "room.peers_per_address, else 32)")
      ->check(CLI::Range(0, 4095));
  cmd.add_option("--http-port", options.httpPort,
                 "Port of the health (/health) and metrics (/metrics) address, 0: any free one "
                 "(default: setting room.http_port, else 7652)")
      ->check(CLI::Range(0, 65535));
  cmd.add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
  cmd.add_option("--app-version", options.appVersion,
                 "Game version clients must have (default: setting room.app_version)");
  cmd.add_option("--pass-ms", options.passMs,
                 "Least milliseconds between passes, 0 to 1000 (0: at once; more saves CPU, adds "
                 "latency)")
      ->capture_default_str();
  cmd.add_option("--pass-stretch", options.passStretch,
                 "The most a busy worker lengthens its passes, times --pass-ms, 1 to 100 (1: "
                 "never)")
      ->capture_default_str();
  cmd.add_option("--threads", options.threads,
                 "Workers, each a thread with rooms of its own (default: the core count)")
      ->check(CLI::Range(0, 256));
  cmd.add_option("--rooms-per-worker", options.roomsPerWorker,
                 "Rooms the first worker takes before the next gets any, and so on (0: in turns)")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  cmd.add_option("--max-peers", options.maxPeers, "Connections in all")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  cmd.add_option(
      "--directory", options.directory,
      "Run as a node of a cluster whose directory is this Redis (redis://HOST:PORT[/DB])");
  cmd.add_option("--node-id", options.nodeId,
                 "This node's id in the cluster (default: the public address)");
  cmd.add_option("--public-address", options.publicAddress,
                 "HOST:PORT where players reach this node (default: the bind address and port)");
  cmd.add_option("--web", options.web,
                 "Serve the browser build in this folder (build/web) on the HTTP port");
  cmd.add_option("--seconds", options.seconds,
                 "Stop after this many seconds (0: run until stopped)");
}

// Runs during static initialization, before main() walks the list of commands. The lambda reads
// `options` only when called, after parsing.
const bool registered = registerCommand(
    {"server", "Run the room and chat services", configure, [] { return runServer(options); }});

}  // namespace

// A later call replaces the service set before. The result exists so that a static variable's
// initializer can make the call.
bool setChatService(ChatService service) {
  chatService() = std::move(service);
  return true;
}

// The chat service beside the rooms (accepted application ids from the settings).
static const bool chatServiceSet = setChatService(
    [](const std::string& bind, uint16_t port, const std::atomic<bool>& stop,
       std::shared_ptr<chat::ChatBridge> bridge, std::shared_ptr<net::WebSocketInbox> webSockets) {
      return chat::serveChat(bind, port, stop, std::move(bridge), std::move(webSockets));
    });

}  // namespace kostka::app
