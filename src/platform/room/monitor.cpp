/*
 * Joins two threads: the server's loop reports through refresh, and HTTP requests are answered by
 * page from what refresh left behind. The time of the last pass is an atomic and the figures are a
 * copy under mutex_, so a request does not touch the RoomServer.
 */
#include "platform/room/monitor.h"

#include "platform/net/http_responder.h"
#include "platform/room/metrics.h"

namespace kostka::room {

ServerMonitor::ServerMonitor(double stallSeconds)
    : stallAfter_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(stallSeconds))),
      http_(std::make_unique<net::HttpResponder>(
          [this](const std::string& path) { return page(path); })) {}

net::HttpReply ServerMonitor::page(const std::string& path) {
  if (path == "/health") {
    // Until the first refresh the stamp is 0, the clock's own epoch, so the age compared is the
    // clock's whole reading.
    const auto last = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastPass_.load()));
    if (std::chrono::steady_clock::now() - last > stallAfter_)
      return net::HttpReply{503, "text/plain; charset=utf-8", "stalled\n"};
    return net::HttpReply{200, "text/plain; charset=utf-8", "ok\n"};
  }
  if (path == "/metrics") {
    std::lock_guard lock(mutex_);
    return net::HttpReply{200, "text/plain; version=0.0.4; charset=utf-8", metricsText(figures_)};
  }
  return net::HttpReply{404, "text/plain; charset=utf-8", "not found\n"};
}

// The responder goes first: its thread reads the figures.
ServerMonitor::~ServerMonitor() {
  http_.reset();
}

bool ServerMonitor::start(const std::string& bindAddress, uint16_t port, std::string* error) {
  return http_->start(bindAddress, port, error);
}

uint16_t ServerMonitor::port() const {
  return http_->port();
}

void ServerMonitor::refresh(const RoomServer& server) {
  const auto now = std::chrono::steady_clock::now();
  // Stamped before the early return, so /health sees passes that copy no figures.
  lastPass_ = now.time_since_epoch().count();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(100);
  // Gathered before locking, so a request waits for a struct copy at most.
  const ServerStats s = server.stats();
  std::lock_guard lock(mutex_);
  figures_ = s;
}

}  // namespace kostka::room
