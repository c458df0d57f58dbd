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
#include <string>

namespace kostka::app {

using ChatService = std::function<int(const std::string& bindAddress, uint16_t port,
                                      const std::atomic<bool>& stop)>;

bool setChatService(ChatService service);

}  // namespace kostka::app
