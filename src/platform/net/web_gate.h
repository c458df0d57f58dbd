#pragma once
// A server's one HTTP port (Boost.Beast over Asio, on a thread of its own): the pages a
// handler gives (/health, /metrics), the files of a web folder (the browser build: index.html,
// kostka.js, kostka.wasm, kostka.data), and WebSocket connections to the services
// (ws://HOST:PORT/room, /chat) that reach their hosts as peers (websocket_inbox.h).
//
//   net::WebGate gate;
//   auto inbox = gate.route("room", roomHost->port());  // before start()
//   roomHost->acceptWebSockets(inbox);
//   gate.start("127.0.0.1", 7652, pages, "build/web", &error);
//
// A WebSocket goes to the service named by its path; "?port=P" picks the host of the service
// listening on P (a worker a client was redirected to), else the first one routed; "?v=N" is
// the data a client connects with (its protocol version). Plain requests: GET and HEAD only,
// one per connection, read within 8 KiB and 2 s, as the plain responder (http_responder.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/http_responder.h"
#include "platform/net/websocket_inbox.h"

namespace kostka::net {

class WebGate {
 public:
  using Pages = std::function<HttpReply(const std::string& path)>;

  WebGate();
  ~WebGate();
  WebGate(const WebGate&) = delete;
  WebGate& operator=(const WebGate&) = delete;

  // The inbox of WebSocket connections to `service` for the host listening on `port`.
  std::shared_ptr<WebSocketInbox> route(const std::string& service, uint16_t port);
  // Binds (port 0: any free one) and starts serving. `pages` answers the paths it knows (a
  // 404 reply: not its); `webFolder` (empty: none) gives the files for the rest.
  bool start(const std::string& bindAddress, uint16_t port, Pages pages,
             const std::string& webFolder, std::string* error = nullptr);
  void stop();
  uint16_t port() const;
  // WebSocket connections open now.
  size_t connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kostka::net
