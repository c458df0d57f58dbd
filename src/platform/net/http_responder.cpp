/*
 * Answers small HTTP requests from one background thread that polls a listening socket and its
 * open connections. start() binds, listens and launches serve(), which collects each request until
 * its header is complete and passes it to answer(), where the handler supplies the reply. stop()
 * sets a flag, joins the thread and only then closes the listening socket, which serve() uses
 * until it returns. The handler must not call stop(), since a thread cannot join itself.
 */
#include "platform/net/http_responder.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/log.h"

namespace kostka::net {
namespace {

constexpr size_t kMaxRequestBytes = 8 * 1024;
// A probe sends its request at once; a connection that has not within this is closed.
constexpr int kHeaderTimeoutMs = 500;
constexpr size_t kMaxClients = 64;

// A handler may return other codes too; the number is still sent, with "Unknown" beside it.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

void sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
    // into an error instead of a SIGPIPE, which would by default end the process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

}  // namespace

HttpResponder::HttpResponder(Handler handler) : handler_(std::move(handler)) {}

HttpResponder::~HttpResponder() {
  stop();
}

bool HttpResponder::start(const std::string& bindAddress, uint16_t port, std::string* error) {
  // Ends an earlier run first, so start() may be called again.
  stop();
  // Callers build the reason before this runs, so the close cannot change the errno they report.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    return false;
  };
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(bindAddress.c_str(), nullptr, &hints, &found) != 0 || !found)
    return fail("cannot resolve the address '" + bindAddress + "'");
  // Copied out because freeaddrinfo releases the list. Only IPv4 addresses are asked for, so the
  // cast fits.
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(port);
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  const int yes = 1;
  // Lets a restarted server bind again while old connections on the port are still in TIME_WAIT.
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail(fmt::format("cannot bind {}:{}: {}", bindAddress, port, std::strerror(errno)));
  if (::listen(socket_, 64) != 0)
    return fail(std::string("cannot listen: ") + std::strerror(errno));
  socklen_t length = sizeof address;
  // Reads the address back, as with port 0 the system has chosen the number.
  getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Must be reset before the thread starts, or after a stop() the new serve() would return at
  // once.
  stopping_ = false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void HttpResponder::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  // serve() looks at the flag after each poll, which waits at most 100 ms.
  thread_.join();
  ::close(socket_);
  socket_ = -1;
}

void HttpResponder::serve() {
  // Every connection is read at once, each with its own deadline, so idle or slow ones cannot
  // hold up a health probe; past kMaxClients the oldest goes.
  struct Client {
    int fd = -1;
    std::string request;
    std::chrono::steady_clock::time_point deadline;
  };
  std::vector<Client> clients;
  std::vector<pollfd> polled;
  while (!stopping_) {
    // Slot 0 is the listening socket and slot i + 1 belongs to clients[i]. New connections are
    // added only after the loop over clients, so the two stay in step.
    polled.assign(1, pollfd{socket_, POLLIN, 0});
    for (const Client& c : clients) polled.push_back({c.fd, POLLIN, 0});
    ::poll(polled.data(), polled.size(), 100);
    const auto now = std::chrono::steady_clock::now();
    std::vector<Client> kept;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      // The deadline is fixed at accept and not extended by data, so sending a byte at a time does
      // not keep a connection open.
      bool done = now >= c.deadline;
      if (!done && (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[1024];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) c.request.append(buffer, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) done = true;
        // The search covers all the bytes so far, because the blank line may be split between
        // reads. A request that reaches the size bound is answered as it stands.
        if (c.request.find("\r\n\r\n") != std::string::npos ||
            c.request.size() >= kMaxRequestBytes) {
          answer(c.fd, c.request);
          done = true;
        }
      }
      if (done)
        ::close(c.fd);
      else
        kept.push_back(std::move(c));
    }
    clients = std::move(kept);
    if (polled[0].revents & POLLIN) {
      const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // kept preserves the order and new ones go to the back, so the front is the oldest.
      if (clients.size() >= kMaxClients) {
        ::close(clients.front().fd);
        clients.erase(clients.begin());
      }
      clients.push_back({fd, {}, now + std::chrono::milliseconds(kHeaderTimeoutMs)});
    }
  }
  for (const Client& c : clients) ::close(c.fd);
}

void HttpResponder::answer(int client, const std::string& request) {
  HttpReply reply;
  const size_t lineEnd = request.find("\r\n");
  const std::string line = request.substr(0, lineEnd);
  // Without a first space, a + 1 wraps round to 0, the second search finds nothing either, and the
  // request gets a 400.
  const size_t a = line.find(' '), b = line.find(' ', a + 1);
  const std::string method = a == std::string::npos ? "" : line.substr(0, a);
  // For "GET /health?x=1 HTTP/1.1", a is 3 and b is 15, so the target is "/health?x=1" and the
  // handler is given "/health".
  const std::string target = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
  if (lineEnd == std::string::npos || b == std::string::npos || target.empty() ||
      target[0] != '/') {
    reply = {400, "text/plain; charset=utf-8", "bad request\n"};
  } else if (method != "GET" && method != "HEAD") {
    reply = {405, "text/plain; charset=utf-8", "only GET and HEAD\n"};
  } else {
    reply = handler_(target.substr(0, target.find('?')));
  }
  std::string out = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
      reply.status, reasonPhrase(reply.status), reply.contentType, reply.body.size());
  // A HEAD reply still states the length the body would have, but leaves the body out.
  if (method != "HEAD") out += reply.body;
  sendAll(client, out);
}

}  // namespace kostka::net
