// The runner's lossy link between plain UDP sockets: datagrams wait for their delay in game
// time, the share lost is about the one asked for, and the same seed loses the same ones.
#include "app/sim/lossy_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kostka::sim {
namespace {

// A socket on a free loopback port.
struct Socket {
  int fd = -1;
  uint16_t port = 0;
  Socket() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Socket() { ::close(fd); }
  void sendTo(uint16_t to, uint8_t byte) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(to);
    ::sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // What has arrived, and the port of the last sender.
  std::vector<uint8_t> take(uint16_t* from = nullptr) const {
    std::vector<uint8_t> got;
    uint8_t b[16];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    while (::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&a), &len) > 0) {
      got.push_back(b[0]);
      if (from) *from = ntohs(a.sin_port);
    }
    return got;
  }
};

// Sends 200 datagrams through a link at one moment and returns those that came out.
std::vector<uint8_t> through(LinkSettings settings, uint64_t seed) {
  Socket service, client;
  LossyLink link;
  std::string error;
  EXPECT_TRUE(link.start(service.port, settings, seed, error)) << error;
  for (int i = 0; i < 200; ++i) client.sendTo(link.port(), uint8_t(i));
  link.pump(0);
  link.pump(1);
  return service.take();
}

TEST(LossyLink, HoldsEachDatagramForItsDelayInGameTimeBothWays) {
  Socket service, client;
  LossyLink link;
  std::string error;
  ASSERT_TRUE(link.start(service.port, {.delayMs = 80, .jitterMs = 16}, 1, error)) << error;
  client.sendTo(link.port(), 7);
  link.pump(10.0);
  link.pump(10.06);
  EXPECT_TRUE(service.take().empty()) << "60 ms is before the earliest due time (64 ms)";
  link.pump(10.1);
  uint16_t relay = 0;
  EXPECT_EQ(service.take(&relay), std::vector<uint8_t>{7});
  EXPECT_NE(relay, link.port()) << "the client's own way to the service";

  // The answer goes back to the client from the link's port, as late again.
  service.sendTo(relay, 8);
  link.pump(11.0);
  EXPECT_TRUE(client.take().empty());
  uint16_t from = 0;
  link.pump(11.1);
  EXPECT_EQ(client.take(&from), std::vector<uint8_t>{8});
  EXPECT_EQ(from, link.port());
  EXPECT_EQ(link.relayed(), 2u);
}

TEST(LossyLink, LosesAboutTheShareAskedForAndTheSameSeedLosesTheSameDatagrams) {
  const LinkSettings lossy{.delayMs = 10, .jitterMs = 5, .loss = 0.25};
  const std::vector<uint8_t> first = through(lossy, 7), again = through(lossy, 7);
  EXPECT_EQ(first, again);
  EXPECT_GT(first.size(), 120u);
  EXPECT_LT(first.size(), 180u);
  EXPECT_NE(through(lossy, 8), first) << "another seed, other losses";
  EXPECT_EQ(through({}, 7).size(), 200u) << "a clean link loses nothing";
}

}  // namespace
}  // namespace kostka::sim
