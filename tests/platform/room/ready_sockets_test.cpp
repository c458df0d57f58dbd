// The load generator's wait on many clients' sockets: it names the clients with something to
// read, follows a client to a new socket, and never wakes one for a socket that is no longer
// its own (a closed socket's number comes back for another client's).
#include "platform/loadtest/ready_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kostka::room::load {
namespace {

// A UDP socket bound to a free loopback port.
struct Udp {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  Udp() {
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t n = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &n);
  }
  ~Udp() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void sendTo(const Udp& to) const {
    const char byte = 1;
    sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to.address), sizeof to.address);
  }
  void drain() const {
    char b[16];
    while (recv(fd, b, sizeof b, 0) > 0) {
    }
  }
};

std::vector<size_t> readyAfter(ReadySockets& s, double seconds) {
  std::vector<size_t> ready;
  s.wait(seconds, ready);
  std::sort(ready.begin(), ready.end());
  return ready;
}

TEST(ReadySockets, NamesTheClientsWithSomethingToRead) {
  Udp sender, a, b, c;
  ReadySockets s;
  s.watch(0, a.fd);
  s.watch(1, b.fd);
  s.watch(2, c.fd);
  EXPECT_TRUE(readyAfter(s, 0).empty());
  sender.sendTo(a);
  sender.sendTo(c);
  sender.sendTo(c);
  EXPECT_EQ(readyAfter(s, 1), (std::vector<size_t>{0, 2}));
  // Still there until read: the caller services each once a wait.
  EXPECT_EQ(readyAfter(s, 0), (std::vector<size_t>{0, 2}));
  a.drain();
  c.drain();
  EXPECT_TRUE(readyAfter(s, 0).empty());
}

TEST(ReadySockets, FollowsAClientToItsNewSocketAndOnlyThere) {
  Udp sender, first, second;
  ReadySockets s;
  s.watch(7, first.fd);
  s.watch(7, second.fd);  // moved to another server: a new socket
  sender.sendTo(first);
  EXPECT_TRUE(readyAfter(s, 0.05).empty());
  sender.sendTo(second);
  EXPECT_EQ(readyAfter(s, 1), (std::vector<size_t>{7}));
  second.drain();
  s.watch(7, -1);
  sender.sendTo(second);
  EXPECT_TRUE(readyAfter(s, 0.05).empty());
}

TEST(ReadySockets, AClosedSocketsNumberTakenByAnotherClientWakesThatClient) {
  Udp sender;
  ReadySockets s;
  auto old = std::make_unique<Udp>();
  s.watch(0, old->fd);
  const int number = old->fd;
  old->close();  // client 0's connection ended
  Udp reused;    // the lowest free number: the one just closed
  ASSERT_EQ(reused.fd, number);
  s.watch(1, reused.fd);
  // Client 0 is watched again with its old number, as a caller that has not looked since
  // would: that must not take the socket from client 1, nor drop it from the set.
  s.watch(0, -1);
  sender.sendTo(reused);
  EXPECT_EQ(readyAfter(s, 1), (std::vector<size_t>{1}));
}

}  // namespace
}  // namespace kostka::room::load
