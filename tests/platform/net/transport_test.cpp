// The transport host under a burst: what has come in by a pass is all handled in that pass.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/transport.h"

namespace kostka::net {
namespace {

// Many players arriving at once: each new connection is told to the server straight from the
// datagram that completes it, and everything queued behind it (the others' connections and
// their first messages) must still be read in the same pass, not one connection a pass.
TEST(Transport, ConnectionsArrivingTogetherAreAllTakenInOnePass) {
  HostConfig serverConfig;
  serverConfig.bindAddress = "127.0.0.1";
  serverConfig.maxPeers = 64;
  auto server = Host::create(serverConfig);
  ASSERT_TRUE(server);
  constexpr int kClients = 16;
  std::vector<std::unique_ptr<Host>> clients;
  std::vector<NetEvent> events;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Host::create(HostConfig{}));
    ASSERT_TRUE(clients.back());
    ASSERT_NE(clients.back()->connect("127.0.0.1", server->port(), 0), 0u);
    clients.back()->service(events, 0);  // the request goes out
  }
  // The server answers every request; each client then completes its connection and sends a
  // message at once.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  settle();
  server->service(events, 0);
  ASSERT_TRUE(events.empty());
  settle();
  const uint8_t hello[] = {1, 2, 3};
  for (auto& c : clients) {
    std::vector<NetEvent> mine;
    c->service(mine, 0);
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(mine[0].type, NetEvent::Type::Connected);
    ASSERT_TRUE(c->send(mine[0].peer, Channel::Reliable, hello, sizeof hello));
    c->flush();
  }
  settle();
  server->service(events, 0);
  size_t connected = 0, received = 0;
  for (const NetEvent& e : events) {
    connected += e.type == NetEvent::Type::Connected;
    received += e.type == NetEvent::Type::Received;
  }
  EXPECT_EQ(connected, size_t(kClients));
  EXPECT_EQ(received, size_t(kClients));
}

}  // namespace
}  // namespace kostka::net
