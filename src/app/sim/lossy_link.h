#pragma once
// A lossy link between the clients of a script and a service of the coordinator: a UDP relay on
// loopback that holds each datagram back for a delay (plus or minus a jitter) and drops some, in
// either direction. The machine's own network needs nothing (no netem).
//
//   LossyLink link;
//   link.start(roomPort, {.delayMs = 80, .jitterMs = 16, .loss = 0.05}, seed, error);
//   // clients connect to link.port(); between frames:
//   link.pump(gameSeconds);
//
// Time is the script's game time, so a delay is a number of frames whatever the machine's
// speed. Which datagram is lost and how late each one comes follow from the seed and the order
// in which the datagrams arrive: datagrams are read in a fixed order (the clients' side first,
// then each client's way to the service in the order the clients first spoke).
#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace kostka::sim {

struct LinkSettings {
  double delayMs = 0;
  double jitterMs = 0;
  double loss = 0;  // the share of datagrams dropped, from 0 to below 1
};

class LossyLink {
 public:
  LossyLink() = default;
  ~LossyLink();
  LossyLink(const LossyLink&) = delete;
  LossyLink& operator=(const LossyLink&) = delete;

  // Listens on a free loopback port and relays to the service at `upstreamPort` there.
  bool start(uint16_t upstreamPort, LinkSettings settings, uint64_t seed, std::string& error);
  uint16_t port() const { return port_; }

  // Reads what has arrived and sends what is due at `now` (seconds).
  void pump(double now);

  uint64_t relayed() const { return relayed_; }
  uint64_t dropped() const { return dropped_; }

 private:
  struct Datagram {
    int fromSocket;  // the socket to send it from
    sockaddr_in to;
    std::vector<uint8_t> bytes;
  };
  struct Client {
    sockaddr_in address;
    int upstream;  // our socket towards the service, one per client (the service tells them apart)
  };

  void take(int socket, const sockaddr_in* replyTo, double now, bool towardsService);
  void hold(Datagram d, double now);

  LinkSettings settings_;
  std::mt19937_64 random_;
  int listen_ = -1;
  uint16_t port_ = 0;
  sockaddr_in service_{};
  std::vector<Client> clients_;
  // By due time, then by arrival.
  std::map<std::tuple<double, uint64_t>, Datagram> held_;
  uint64_t arrivals_ = 0, relayed_ = 0, dropped_ = 0;
};

}  // namespace kostka::sim
