#pragma once
// ChatServer: the chat service. Users connect with an application identifier, version and user
// name; they subscribe to channels (each keeps a bounded history), publish to them, send
// private messages and set their online status, which the users they share a channel with
// receive. Users of different applications or versions never meet.
//
// Everything from the network is checked: texts are cleaned and cut to their limits, each peer
// is held to a message rate, and a malformed packet is dropped and logged (a peer that keeps
// sending them is disconnected). Nothing a client sends reaches others unless it was valid.
//
//   chat::ChatServer server;                       // accepted application ids from settings
//   if (!server.start("127.0.0.1", 5057, &error)) ...
//   while (running) server.service(10);            // or std::thread([&] { server.run(stop); })
//
// One thread uses one server.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chat/chat_bridge.h"

namespace kostka::net {
class WebSocketInbox;
}

namespace kostka::chat {

struct ChatServerConfig {
  // The application identifiers accepted; any other is refused with a reason.
  std::vector<std::string> appIds;
  size_t maxPeers = 1024;
  size_t peersPerAddress = 64;
  uint32_t timeoutMs = 0;     // 0: the transport's default
  size_t historyLength = 50;  // messages kept per channel
  size_t maxChannels = 2000;
  size_t maxSubscriptionsPerUser = 64;
  size_t maxSubscribersPerChannel = 4096;
  // Publishing, private messages and status changes, per user.
  double messageRate = 5, messageBurst = 20;
  // Every packet, per peer.
  double packetRate = 50, packetBurst = 100;
  // Malformed packets a peer may send before it is disconnected.
  size_t maxMalformed = 16;
  // Seconds a peer has to greet before it is disconnected.
  double helloTimeout = 5;
  // Seconds on a steady clock; the process's steady clock when empty (tests freeze it).
  std::function<double()> clock;
  // Shares channels with other servers of one service; null: this server alone.
  std::shared_ptr<ChatBridge> bridge;

  // Accepted ids from the setting "chat.acceptedAppIds" (comma-separated), else "chat.appId".
  static ChatServerConfig fromSettings();
};

class ChatServer {
 public:
  explicit ChatServer(ChatServerConfig config = ChatServerConfig::fromSettings());
  ~ChatServer();
  ChatServer(const ChatServer&) = delete;
  ChatServer& operator=(const ChatServer&) = delete;

  // Binds the address and port (0: any free port, see port()); false and the reason when it
  // cannot. Starting a running server restarts it (all users are dropped).
  bool start(std::string_view bindAddress, uint16_t port, std::string* error = nullptr);
  // Also takes the WebSocket connections the web gate puts into `inbox` (web_gate.h), from
  // the next start() on.
  void acceptWebSockets(std::shared_ptr<net::WebSocketInbox> inbox);
  // Drops every user and frees the port. The channels and their history go too.
  void stop();
  bool running() const;
  uint16_t port() const;

  // Handles what has arrived, waiting at most `waitMs` for the first packet (0: never blocks).
  void service(uint32_t waitMs = 0);
  // Serves until `stop` becomes true, for a thread of its own.
  void run(const std::atomic<bool>& stop, uint32_t waitMs = 10);

  size_t userCount() const;       // greeted users
  size_t channelCount() const;    // channels with subscribers or history
  size_t droppedPackets() const;  // malformed or over the rate

  // The process's own server on a free loopback port, shared by the clients that want the
  // embedded default and serviced by them (so it needs no thread). Lives while a client holds
  // it; nullptr (and the reason) when it cannot start.
  static std::shared_ptr<ChatServer> embedded(std::string* error = nullptr);
  // The same on a given port (0: any free one); nullptr when the port is taken.
  static std::shared_ptr<ChatServer> embedded(uint16_t port, std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs a chat server with the settings' accepted application ids on `bindAddress`:`port` until
// `stop` is set (the `kostka server` command runs it on a thread of its own). Returns 1 when it
// cannot bind, else 0.
// `webSockets`: the gate's inbox of browser connections to the chat (null: none).
int serveChat(const std::string& bindAddress, uint16_t port, const std::atomic<bool>& stop,
              std::shared_ptr<ChatBridge> bridge = nullptr,
              std::shared_ptr<net::WebSocketInbox> webSockets = nullptr);

}  // namespace kostka::chat
