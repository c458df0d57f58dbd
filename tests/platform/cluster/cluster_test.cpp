// Several `kostka server` nodes as processes on one Redis, with real clients: one lobby across
// nodes, joins redirected to the room's node, dead nodes leaving the lobby, matches outliving
// Redis, and chat lines crossing nodes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bot_run.h"
#include "engine/settings.h"
#include "platform/chat/chat_client.h"
#include "platform/room/client.h"
#include "redis_process.h"

namespace kostka::cluster {
namespace {

using testing::eventually;
using testing::freePort;
using testing::RedisProcess;

// A `kostka server` node: its room and chat ports, killed with SIGKILL at the end or on demand.
// The ports are free when picked, but another test may bind one before the node does: a node
// that stops at once is started again on other ports.
class Node {
 public:
  Node(const RedisProcess& redis, const std::string& id) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      roomPort = freePort(SOCK_DGRAM);
      chatPort = freePort(SOCK_DGRAM);
      start(redis, id);
      if (runsAfterStart()) return;
    }
  }
  ~Node() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  uint16_t roomPort = 0, chatPort = 0;

 private:
  void start(const RedisProcess& redis, const std::string& id) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed or hung
      const std::string rp = std::to_string(roomPort), cp = std::to_string(chatPort);
      const std::string url = redis.url();
      ::execl(KOSTKA_BINARY, KOSTKA_BINARY, "server", "--room-port", rp.c_str(), "--chat-port",
              cp.c_str(), "--http-port", "0", "--threads", "2", "--directory", url.c_str(),
              "--node-id", id.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // False when it ended within its first second (a port taken meanwhile); it is reaped then.
  bool runsAfterStart() {
    for (int i = 0; i < 20; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  pid_t pid_ = -1;
};

struct Player : room::RoomListener {
  room::RoomClient client{this};
  std::vector<std::string> calls;
  bool joined = false, failed = false;
  void joinedRoom() override { joined = true; }
  void joinRoomFailed(room::JoinError, const std::string&) override { failed = true; }
  void remoteCall(int32_t, const std::string& method, const net::Array&,
                  const room::CallInfo&) override {
    calls.push_back(method);
  }
  bool connect(const Node& n, const std::string& name) {
    room::ConnectOptions o;
    o.port = n.roomPort;
    o.playerName = name;
    o.appVersion = settings::get("room.app_version", "");
    o.timeoutMs = 3000;
    return client.connect(o);
  }
  bool lists(const std::string& room) const {
    const auto& l = client.roomList();
    return std::any_of(l.begin(), l.end(), [&](auto& r) { return r.name == room; });
  }
};

// Services every player until `cond` holds (bounded).
template <class F>
bool until(std::vector<Player*> players, F cond, std::chrono::milliseconds limit) {
  return eventually(
      [&] {
        for (Player* p : players) p->client.service();
        return cond();
      },
      limit);
}
constexpr auto kSoon = std::chrono::seconds(10);

bool connected(Player& p) {
  return p.client.state() == room::ClientState::ConnectedToMaster;
}

// Connects once the node answers: a node needs a moment to start, so this retries until then.
bool connectWhenUp(Player& p, const Node& n, const std::string& name) {
  return until(
      {&p},
      [&] {
        if (p.client.state() == room::ClientState::Disconnected) p.connect(n, name);
        return connected(p);
      },
      kSoon);
}

// Waits until `watcher`, in the lobby of node `n`, lists `room` (servicing `others` too).
bool listedInLobby(Player& watcher, const Node& n, const std::string& room,
                   std::vector<Player*> others = {}) {
  others.push_back(&watcher);
  return until(
      others,
      [&] {
        if (watcher.client.state() == room::ClientState::Disconnected)
          watcher.connect(n, "watcher");
        if (connected(watcher)) watcher.client.joinLobby();
        return watcher.lists(room);
      },
      kSoon);
}

TEST(Cluster, OneLobbyAcrossNodesAndJoinsRedirectedToTheRoomsNode) {
  RedisProcess redis;
  Node a(redis, "a"), b(redis, "b");
  Player host, guest, watcher;
  ASSERT_TRUE(connectWhenUp(host, b, "host"));
  ASSERT_TRUE(host.client.createRoom("bees", room::RoomOptions{}));
  ASSERT_TRUE(until(
      {&host}, [&] { return host.joined; }, kSoon));

  ASSERT_TRUE(listedInLobby(watcher, a, "bees")) << "node a's lobby does not list node b's room";

  ASSERT_TRUE(guest.connect(a, "guest"));
  ASSERT_TRUE(until(
      {&host, &guest}, [&] { return connected(guest); }, kSoon));
  ASSERT_TRUE(guest.client.joinRoom("bees"));
  ASSERT_TRUE(until(
      {&host, &guest}, [&] { return guest.joined || guest.failed; }, kSoon));
  ASSERT_TRUE(guest.joined);
  EXPECT_EQ(guest.client.roomName(), "bees");
  EXPECT_EQ(guest.client.players().size(), 2u);
  EXPECT_EQ(guest.client.state(), room::ClientState::Joined);

  // Node b dies: its room leaves node a's lobby within ten seconds.
  b.kill();
  EXPECT_TRUE(until(
      {&watcher}, [&] { return !watcher.lists("bees"); }, kSoon));
}

TEST(Cluster, ARunningMatchOutlivesRedis) {
  RedisProcess redis;
  Node a(redis, "a");
  Player one, two;
  ASSERT_TRUE(connectWhenUp(one, a, "one"));
  ASSERT_TRUE(two.connect(a, "two"));
  ASSERT_TRUE(until(
      {&one, &two}, [&] { return connected(two); }, kSoon));
  ASSERT_TRUE(one.client.createRoom("match", room::RoomOptions{}));
  ASSERT_TRUE(until(
      {&one}, [&] { return one.joined; }, kSoon));
  ASSERT_TRUE(two.client.joinRoom("match"));
  ASSERT_TRUE(until(
      {&one, &two}, [&] { return two.joined; }, kSoon));

  redis.stop();
  const int32_t view = one.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_NE(view, 0);
  ASSERT_TRUE(until(
      {&one, &two}, [&] { return two.client.findView(view) != nullptr; }, kSoon));
  ASSERT_TRUE(one.client.call(view, "ping", room::CallTarget::Others, {}));
  EXPECT_TRUE(until(
      {&one, &two}, [&] { return !two.calls.empty(); }, kSoon));
  EXPECT_EQ(two.client.state(), room::ClientState::Joined);
}

// Leaves the service and waits until it has heard so (servicing `others` meanwhile).
void leave(Player& p, std::vector<Player*> others) {
  p.client.disconnect();
  others.push_back(&p);
  until(
      others, [&] { return p.client.state() == room::ClientState::Disconnected; }, kSoon);
}

// Node a places new rooms by the live nodes it saw at its last look (once a second), while the
// lobby channel may bring it another node's rooms sooner. Puts two players into a room of a,
// `heavy` and `heavier`, so that the other node (one player) is the emptier, and waits until a
// has seen it: a room created through a goes there. The players used to try leave again.
bool loadedUntilItSendsRoomsOn(const Node& a, Player& heavy, Player& heavier,
                               std::vector<Player*> others) {
  std::vector<Player*> all = others;
  all.insert(all.end(), {&heavy, &heavier});
  if (!connectWhenUp(heavy, a, "heavy") || !heavy.client.createRoom("weight", {}) ||
      !until(
          all, [&] { return heavy.joined; }, kSoon))
    return false;
  if (!heavier.connect(a, "heavier") ||
      !until(
          all, [&] { return connected(heavier); }, kSoon) ||
      !heavier.client.joinRoom("weight") ||
      !until(
          all, [&] { return heavier.joined; }, kSoon))
    return false;
  for (int attempt = 0; attempt < 30; ++attempt) {
    Player probe;
    all.push_back(&probe);
    bool sent = false;
    if (probe.connect(a, "probe") &&
        until(
            all, [&] { return connected(probe); }, kSoon) &&
        probe.client.createRoom("", {}) &&
        until(
            all, [&] { return probe.joined || probe.failed; }, kSoon))
      sent = probe.joined && probe.client.nodeRedirectsFollowed() > 0;
    all.pop_back();
    leave(probe, all);
    if (sent) return true;
    until(
        all, [] { return false; }, std::chrono::milliseconds(200));
  }
  return false;
}

TEST(Cluster, BotsEnteringThroughOneNodeFillRoomsOnBothNodes) {
  RedisProcess redis;
  Node a(redis, "a"), b(redis, "b");
  // Both nodes up, and node a sees node b: a room on b shows in a's lobby.
  Player host, watcher;
  ASSERT_TRUE(connectWhenUp(host, b, "host"));
  ASSERT_TRUE(host.client.createRoom("probe", room::RoomOptions{}));
  ASSERT_TRUE(listedInLobby(watcher, a, "probe", {&host}));
  Player heavy, heavier;
  ASSERT_TRUE(loadedUntilItSendsRoomsOn(a, heavy, heavier, {&host, &watcher}))
      << "node a never placed a room on node b";

  // Node a holds two players and node b one, so the bots' first room goes to b however many
  // bots ask at once; the next ones go to whichever node is emptier. The players here stay
  // serviced meanwhile.
  std::atomic<bool> running{true};
  std::thread service([&] {
    while (running) {
      for (Player* p : {&host, &watcher, &heavy, &heavier}) p->client.service();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const kostka::testing::BotRun run =
      kostka::testing::runBot("--server 127.0.0.1:" + std::to_string(a.roomPort) +
                              " --bots 20 --seconds 1.5 --hits-hz 20 --mode 1 --app-version " +
                              settings::get("room.app_version", ""));
  running = false;
  service.join();
  ASSERT_TRUE(run.summary.is_object()) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.summary["errors"], 0) << run.output;
  EXPECT_EQ(run.summary["players"], 20) << run.output;
  EXPECT_GE(run.summary["rooms"].get<int>(), 3) << run.output;
  EXPECT_GT(run.summary["joins_direct"].get<int>(), 0) << run.output;
  EXPECT_GT(run.summary["joins_redirected"].get<int>(), 0) << run.output;
  EXPECT_EQ(run.summary["nodes"].size(), 2u) << run.output;
}

struct Chatter : chat::ChatListener {
  std::vector<std::string> lines;
  bool ready = false;
  void subscribed(std::span<const std::string>, std::span<const bool>) override { ready = true; }
  void messagesReceived(std::string_view, std::span<const std::string> senders,
                        std::span<const std::string> messages) override {
    for (size_t i = 0; i < messages.size(); ++i) lines.push_back(senders[i] + ": " + messages[i]);
  }
};

TEST(Cluster, AChatLinePublishedOnOneNodeReachesASubscriberOnAnother) {
  RedisProcess redis;
  Node a(redis, "a"), b(redis, "b");
  Chatter alice, bob;
  auto config = [](const Node& n) {
    chat::ChatClientConfig c;
    c.address = "127.0.0.1";
    c.port = n.chatPort;
    c.timeoutMs = 3000;
    return c;
  };
  chat::ChatClient ca(alice, chat::ChatTransport::Udp, config(a));
  chat::ChatClient cb(bob, chat::ChatTransport::Udp, config(b));
  auto pump = [&](auto cond) {
    return eventually(
        [&] {
          ca.service();
          cb.service();
          return cond();
        },
        kSoon);
  };
  const std::string app = chat::configuredAppId();
  ASSERT_TRUE(pump([&] {
    if (ca.state() == chat::ChatState::Disconnected || ca.state() == chat::ChatState::Uninitialized)
      ca.connect(app, "1.0", "alice");
    if (cb.state() == chat::ChatState::Disconnected || cb.state() == chat::ChatState::Uninitialized)
      cb.connect(app, "1.0", "bob");
    return ca.canChat() && cb.canChat();
  }));
  ASSERT_TRUE(ca.subscribe({"room1"}));
  ASSERT_TRUE(cb.subscribe({"room1"}));
  ASSERT_TRUE(pump([&] { return alice.ready && bob.ready; }));
  // The nodes' subscriptions to Redis may still be settling: publish until a line crosses.
  int sent = 0;
  EXPECT_TRUE(pump([&] {
    if (bob.lines.empty() && sent < 50 && alice.lines.size() == size_t(sent))
      ca.publish("room1", "hello " + std::to_string(sent++));
    return !bob.lines.empty();
  }));
  ASSERT_FALSE(bob.lines.empty());
  EXPECT_EQ(bob.lines.front().substr(0, 13), "alice: hello ");
}

}  // namespace
}  // namespace kostka::cluster
