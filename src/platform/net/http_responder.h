#pragma once
// A very small HTTP/1.1 responder on a plain TCP socket, for a server's health and metrics
// addresses (`kostka server` serves /health and /metrics). It answers GET and HEAD, one request
// per connection, on a thread of its own. It reads up to 64 connections at once, each request
// with a size bound (8 KiB) and a time bound (0.5 s for the whole header), so idle or slow
// clients never hold up another's request (past 64, the oldest connection is closed).
//
//   net::HttpResponder http([](const std::string& path) {
//     if (path == "/health") return net::HttpReply{200, "text/plain", "ok\n"};
//     return net::HttpReply{404, "text/plain", "not found\n"};
//   });
//   if (!http.start("127.0.0.1", 7652, &error)) ...
//
// The handler runs on the responder's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kostka::net {

struct HttpReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
};

class HttpResponder {
 public:
  using Handler = std::function<HttpReply(const std::string& path)>;

  explicit HttpResponder(Handler handler);
  ~HttpResponder();
  HttpResponder(const HttpResponder&) = delete;
  HttpResponder& operator=(const HttpResponder&) = delete;

  // Binds (port 0: any free one) and starts answering; false and the reason when it cannot.
  bool start(const std::string& bindAddress, uint16_t port, std::string* error = nullptr);
  void stop();
  uint16_t port() const { return port_; }

 private:
  void serve();
  void answer(int client, const std::string& request);

  Handler handler_;
  int socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kostka::net
