#pragma once
// `kostka server` runs the room service and, beside it on its own thread, the chat service.
// The chat service plugs in here, from its own file, with a static registration:
//
//   static const bool registered = kostka::app::setChatService(
//       [](const std::string& bind, uint16_t port, const std::atomic<bool>& stop) {
//         ... bind, serve until `stop` is set ...
//         return 0;  // exit status; nonzero when it could not start
//       });
//
// Without one, the server runs rooms only and says so.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kostka::chat {
class ChatBridge;
}
namespace kostka::net {
class WebSocketInbox;
}

namespace kostka::app {

// `bridge` (null outside a cluster) shares the channels with the chat of the other nodes;
// `webSockets` brings the browsers' connections from the web gate.
using ChatService = std::function<int(
    const std::string& bindAddress, uint16_t port, const std::atomic<bool>& stop,
    std::shared_ptr<chat::ChatBridge> bridge, std::shared_ptr<net::WebSocketInbox> webSockets)>;

bool setChatService(ChatService service);

}  // namespace kostka::app
