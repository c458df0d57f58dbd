/*
 * Relays UDP datagrams between clients and one service on loopback, losing some and delaying the
 * rest. pump drives it: take empties each socket and works out where a datagram goes next, hold
 * draws its loss and delay, and what is due then leaves from held_ in order of due time. start has
 * to succeed first, since pump does nothing without the listening socket. Each client address gets
 * its own upstream socket, which tells an answer's way back and is closed with the link.
 */
#include "app/sim/lossy_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kostka::sim {
namespace {

// Above the largest UDP payload over IPv4 (65507 bytes), so recvfrom does not cut a datagram
// short.
constexpr size_t kMaxDatagram = 65536;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Port 0 lets the system pick a free port. On failure the result is -1 and the reason is copied
// before close, which may change errno.
int openSocket(uint16_t port, std::string& error) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    error = std::strerror(errno);
    return -1;
  }
  sockaddr_in a = loopback(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = std::strerror(errno);
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace

LossyLink::~LossyLink() {
  if (listen_ >= 0) ::close(listen_);
  for (Client& c : clients_) ::close(c.upstream);
}

bool LossyLink::start(uint16_t upstreamPort, LinkSettings settings, uint64_t seed,
                      std::string& error) {
  settings_ = settings;
  random_.seed(seed);
  service_ = loopback(upstreamPort);
  listen_ = openSocket(0, error);
  if (listen_ < 0) return false;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  return true;
}

void LossyLink::hold(Datagram d, double now) {
  // Every datagram draws both numbers, so one lost datagram does not shift the delays after it.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double lose = unit(random_);
  const double jitter = (unit(random_) * 2 - 1) * settings_.jitterMs;
  // The draw is below 1 and at least 0, so a loss of 0 drops nothing.
  if (lose < settings_.loss) {
    ++dropped_;
    return;
  }
  // With delay 80 and jitter 16, a second draw of 0.75 adds 8 ms: due at now + 0.088. The max
  // keeps a large negative jitter from making it due in the past.
  const double due = now + std::max(0.0, settings_.delayMs + jitter) / 1000.0;
  // The arrival number keeps keys unique; without it, emplace would discard the second of two
  // datagrams due together.
  held_.emplace(std::make_tuple(due, arrivals_++), std::move(d));
}

void LossyLink::take(int socket, const sockaddr_in* replyTo, double now, bool towardsService) {
  std::vector<uint8_t> buffer(kMaxDatagram);
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;  // nothing more for now
    Datagram d;
    d.bytes.assign(buffer.begin(), buffer.begin() + n);
    if (towardsService) {
      auto it = std::find_if(clients_.begin(), clients_.end(),
                             [&](const Client& c) { return sameAddress(c.address, from); });
      if (it == clients_.end()) {
        std::string error;
        int up = openSocket(0, error);
        if (up < 0) continue;  // cannot speak for this client: as if the datagram were lost
        clients_.push_back({from, up});
        it = clients_.end() - 1;
      }
      d.fromSocket = it->upstream;
      d.to = service_;
    } else {
      if (!sameAddress(from, service_)) continue;  // only the service answers here
      d.fromSocket = listen_;
      d.to = *replyTo;
    }
    hold(std::move(d), now);
  }
}

void LossyLink::pump(double now) {
  if (listen_ < 0) return;
  take(listen_, nullptr, now, true);
  for (size_t i = 0; i < clients_.size(); ++i) {
    const sockaddr_in address = clients_[i].address;
    take(clients_[i].upstream, &address, now, false);
  }
  while (!held_.empty() && std::get<0>(held_.begin()->first) <= now + 1e-9) {
    const Datagram& d = held_.begin()->second;
    ::sendto(d.fromSocket, d.bytes.data(), d.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
    ++relayed_;
    held_.erase(held_.begin());
  }
}

}  // namespace kostka::sim
