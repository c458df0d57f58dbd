#pragma once
// Connections that reach a Host over WebSocket rather than ENet (the browser's way in). The web
// gate (web_gate.h) runs them on a thread of its own and puts what happens into the inbox of
// the host their path leads to; the host takes it out in service() and talks back through the
// link, from its own thread. One WebSocket message is one packet, its first byte the channel;
// a close code of 4000 + N is the disconnect code N.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kostka::net {

constexpr uint16_t kWebSocketCloseBase = 4000;

// One connection, for the host's thread to use.
class WebSocketLink {
 public:
  virtual ~WebSocketLink() = default;
  // Queues one message (the channel byte first); never blocks.
  virtual void send(std::vector<uint8_t> message) = 0;
  // Sends what is queued, then closes with this code.
  virtual void close(uint16_t code) = 0;
  virtual std::string address() const = 0;
  // Bytes queued and not yet written.
  virtual size_t queued() const = 0;
};

class WebSocketInbox {
 public:
  struct Event {
    enum class Kind { Opened, Message, Closed };
    Kind kind = Kind::Message;
    uint64_t link = 0;
    std::shared_ptr<WebSocketLink> opened;  // Opened
    uint32_t data = 0;                      // Opened: what the client connected with
    std::vector<uint8_t> message;           // Message
    uint16_t closeCode = 0;                 // Closed: 0 when the connection just broke
  };

  void push(Event e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::vector<Event> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  bool empty() {
    std::lock_guard lock(mutex_);
    return events_.empty();
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace kostka::net
