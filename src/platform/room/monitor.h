#pragma once
// A room server's health and metrics address: GET /health answers "ok" while the server's loop
// runs (503 and "stalled" when it has not passed for `stallSeconds`), GET /metrics the
// server's figures in the Prometheus text format (metrics.h). The HTTP side runs on a thread of
// its own and answers from a copy of the figures that the server's loop refreshes through
// refresh(), so the two threads share nothing else.
//
//   room::ServerMonitor monitor;
//   if (!monitor.start("127.0.0.1", 7652, &error)) ...
//   server->run(stop, [&] { monitor.refresh(*server); });
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/room/server.h"

namespace kostka::net {
class HttpResponder;
struct HttpReply;
}  // namespace kostka::net

namespace kostka::room {

class ServerMonitor {
 public:
  explicit ServerMonitor(double stallSeconds = 5);
  ~ServerMonitor();

  // Binds (port 0: any free one); false and the reason when it cannot.
  bool start(const std::string& bindAddress, uint16_t port, std::string* error = nullptr);
  uint16_t port() const;
  // What /health and /metrics answer (a 404 for any other path), for another front to serve.
  // From any thread.
  net::HttpReply page(const std::string& path);
  // Called on every pass of the server's loop, from its thread: takes the server's figures, at
  // most ten times a second, and tells /health that the loop runs.
  void refresh(const RoomServer& server);

 private:
  std::mutex mutex_;
  ServerStats figures_;
  std::chrono::steady_clock::time_point next_{};
  const std::chrono::steady_clock::duration stallAfter_;
  std::atomic<std::chrono::steady_clock::rep> lastPass_{0};  // steady clock ticks
  std::unique_ptr<net::HttpResponder> http_;
};

}  // namespace kostka::room
