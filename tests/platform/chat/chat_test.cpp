// The chat service end to end: a real server on loopback and real clients, pumped in turn on
// this thread until what a test waits for has happened (or a generous bound runs out).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/chat_client.h"
#include "platform/chat/chat_server.h"
#include "platform/chat/protocol.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"

namespace kostka::chat {
namespace {

using net::cleanName;
using net::cleanText;

constexpr const char* kApp = "test-app";

struct Line {
  std::string channel, sender, message;
  bool operator==(const Line&) const = default;
};

struct Status {
  std::string user;
  int32_t status;
  bool gotMessage;
  std::string message;
};

// Records every callback; reconnects at once when told to, as the game does.
struct Recorder : ChatListener {
  ChatClient* client = nullptr;
  bool reconnect = false;
  std::string appId = kApp, name;
  int connects = 0, disconnects = 0, messageCallbacks = 0;
  std::vector<ChatState> states;
  std::vector<std::string> subscribedOk, subscribedFailed, left;
  std::vector<Line> lines, privates;
  std::vector<Status> statuses;
  std::vector<std::string> errors, warnings;

  void connected() override { ++connects; }
  void disconnected() override {
    ++disconnects;
    if (reconnect) client->connect(appId, "1.0", name);
  }
  void stateChanged(ChatState s) override { states.push_back(s); }
  void subscribed(std::span<const std::string> channels, std::span<const bool> results) override {
    for (size_t i = 0; i < channels.size(); ++i)
      (results[i] ? subscribedOk : subscribedFailed).push_back(channels[i]);
  }
  void unsubscribed(std::span<const std::string> channels) override {
    left.insert(left.end(), channels.begin(), channels.end());
  }
  void messagesReceived(std::string_view channel, std::span<const std::string> senders,
                        std::span<const std::string> messages) override {
    ++messageCallbacks;
    for (size_t i = 0; i < senders.size(); ++i)
      lines.push_back({std::string(channel), senders[i], messages[i]});
  }
  void privateMessage(std::string_view sender, std::string_view message,
                      std::string_view channel) override {
    privates.push_back({std::string(channel), std::string(sender), std::string(message)});
  }
  void statusUpdate(std::string_view user, int32_t status, bool got,
                    std::string_view message) override {
    statuses.push_back({std::string(user), status, got, std::string(message)});
  }
  void debugOutput(DebugLevel level, std::string_view text) override {
    if (level == DebugLevel::Error) errors.emplace_back(text);
    if (level == DebugLevel::Warning) warnings.emplace_back(text);
  }
};

struct User {
  Recorder rec;
  std::unique_ptr<ChatClient> client;
};

class Chat : public ::testing::Test {
 protected:
  double clock = 1000;

  void SetUp() override { startServer(); }

  void startServer(uint16_t port = 0) {
    if (!server) {
      ChatServerConfig c;
      c.appIds = {kApp, "second-app"};
      c.historyLength = 4;
      // A clock the tests move: the rate limits then depend on counts only.
      c.clock = [this] { return clock; };
      server = std::make_unique<ChatServer>(c);
    }
    std::string error;
    if (port != 0) {
      ASSERT_TRUE(server->start("127.0.0.1", port, &error)) << error;
      return;
    }
    // A port below the system's range for outgoing sockets, so that a restart on the same port
    // cannot find it taken by a connection of a test running beside.
    std::minstd_rand draw{std::random_device{}()};
    for (int i = 0; i < 32; ++i)
      if (server->start("127.0.0.1", uint16_t(20000 + draw() % 12000), &error)) return;
    FAIL() << error;
  }

  User& user(const std::string& name, const std::string& appId = kApp, uint32_t timeoutMs = 2000) {
    users.push_back(std::make_unique<User>());
    User& u = *users.back();
    ChatClientConfig c;
    c.address = "127.0.0.1";
    c.port = server->port();
    c.timeoutMs = timeoutMs;
    u.client = std::make_unique<ChatClient>(u.rec, ChatTransport::Udp, c);
    u.rec.client = u.client.get();
    u.rec.name = name;
    u.rec.appId = appId;
    EXPECT_TRUE(u.client->connect(appId, "1.0", name));
    return u;
  }

  // Services the server and every client until `done` holds; false when the bound runs out.
  template <class F>
  bool pump(F done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (server) server->service(0);
      for (auto& u : users) u->client->service();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Services a little longer, for things that must not arrive.
  void settle() {
    int rounds = 0;
    pump([&] { return ++rounds > 100; });
  }

  User& joined(const std::string& name, const std::string& channel, int32_t history = 0,
               uint32_t timeoutMs = 2000) {
    User& u = user(name, kApp, timeoutMs);
    EXPECT_TRUE(pump([&] { return u.client->canChat(); }))
        << name << ": " << u.client->disconnectReason();
    EXPECT_TRUE(u.client->subscribe({channel}, history));
    EXPECT_TRUE(pump([&] { return !u.rec.subscribedOk.empty(); })) << name;
    return u;
  }

  std::unique_ptr<ChatServer> server;
  std::vector<std::unique_ptr<User>> users;
};

std::vector<std::string> messagesOf(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.message);
  return out;
}

TEST_F(Chat, TwoClientsSeeEachOthersLinesInOrderTheSenderIncluded) {
  User& a = joined("ala", "room1");
  User& b = joined("bob", "room1");
  EXPECT_EQ(a.client->state(), ChatState::ConnectedToFrontEnd);
  EXPECT_EQ(a.client->userName(), "ala");
  // The states a connection goes through, in order.
  EXPECT_EQ(a.rec.states,
            (std::vector<ChatState>{ChatState::ConnectingToFrontEnd, ChatState::Authenticating,
                                    ChatState::ConnectedToFrontEnd}));

  ASSERT_TRUE(a.client->publish("room1", "a1"));
  ASSERT_TRUE(a.client->publish("room1", "a2"));
  ASSERT_TRUE(b.client->publish("room1", "b1"));
  ASSERT_TRUE(a.client->publish("room1", "a3"));
  ASSERT_TRUE(pump([&] { return a.rec.lines.size() == 4 && b.rec.lines.size() == 4; }));

  // Both see the one order the server gave, each sender's lines in sending order.
  EXPECT_EQ(a.rec.lines, b.rec.lines);
  std::vector<std::string> fromAla;
  for (const Line& l : a.rec.lines) {
    EXPECT_EQ(l.channel, "room1");
    if (l.sender == "ala") fromAla.push_back(l.message);
    if (l.sender == "bob") {
      EXPECT_EQ(l.message, "b1");
    }
  }
  EXPECT_EQ(fromAla, (std::vector<std::string>{"a1", "a2", "a3"}));

  // The local record holds the same lines, and the game can add its own.
  auto record = b.client->findPublicChannel("room1");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(record->senders()[i], b.rec.lines[i].sender);
    EXPECT_EQ(record->messages()[i], b.rec.lines[i].message);
  }
  record->add("info", "local note");
  EXPECT_EQ(record->messages().back(), "local note");
  EXPECT_EQ(b.client->publicChannels().size(), 1u);
  EXPECT_FALSE(b.client->findPublicChannel("room2"));
}

TEST_F(Chat, HistoryOnSubscribeIsTheLastMessagesInOrder) {
  User& a = joined("ala", "room");
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.client->publish("room", "m" + std::to_string(i)));
  ASSERT_TRUE(pump([&] { return a.rec.lines.size() == 6; }));

  // The server keeps 4 messages a channel.
  struct Case {
    int32_t history;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {-1, {"m2", "m3", "m4", "m5"}},
      {2, {"m4", "m5"}},
      {10, {"m2", "m3", "m4", "m5"}},
      {0, {}},
  };
  for (const Case& c : cases) {
    User& u = joined("u" + std::to_string(c.history), "room", c.history);
    settle();
    EXPECT_EQ(messagesOf(u.rec.lines), c.expected) << "history " << c.history;
    // History arrives in one callback, however many packets carried it.
    EXPECT_EQ(u.rec.messageCallbacks, c.expected.empty() ? 0 : 1) << "history " << c.history;
    EXPECT_EQ(u.client->findPublicChannel("room")->size(), c.expected.size());
  }
}

TEST_F(Chat, StatusUpdatesReachTheUsersSharingAChannel) {
  User& a = joined("ala", "room");
  User& b = joined("bob", "room");
  User& c = joined("cyd", "elsewhere");

  ASSERT_TRUE(b.client->setOnlineStatus(status::Online, "ready"));
  ASSERT_TRUE(pump([&] { return !a.rec.statuses.empty(); }));
  EXPECT_EQ(a.rec.statuses[0].user, "bob");
  EXPECT_EQ(a.rec.statuses[0].status, status::Online);
  EXPECT_TRUE(a.rec.statuses[0].gotMessage);
  EXPECT_EQ(a.rec.statuses[0].message, "ready");

  // Invisible reads as offline to the others, without the message.
  ASSERT_TRUE(b.client->setOnlineStatus(status::Invisible));
  ASSERT_TRUE(pump([&] { return a.rec.statuses.size() == 2; }));
  EXPECT_EQ(a.rec.statuses[1].status, status::Offline);
  EXPECT_FALSE(a.rec.statuses[1].gotMessage);

  // Someone who joins later learns the status of those already there.
  ASSERT_TRUE(a.client->setOnlineStatus(status::Away));
  User& d = joined("dan", "room");
  ASSERT_TRUE(pump([&] { return !d.rec.statuses.empty(); }));
  EXPECT_EQ(d.rec.statuses[0].user, "ala");
  EXPECT_EQ(d.rec.statuses[0].status, status::Away);

  // Leaving the service shows as offline.
  const size_t seen = d.rec.statuses.size();
  a.client->disconnect();
  ASSERT_TRUE(pump([&] { return d.rec.statuses.size() > seen; }));
  EXPECT_EQ(d.rec.statuses.back().user, "ala");
  EXPECT_EQ(d.rec.statuses.back().status, status::Offline);

  settle();
  // Nobody hears their own status, nor that of users in other channels.
  for (const Status& s : b.rec.statuses) EXPECT_NE(s.user, "bob");
  EXPECT_TRUE(c.rec.statuses.empty());
}

TEST_F(Chat, ReconnectsAfterTheServerRestarts) {
  // A short time-out, so that attempts while the server is away fail quickly.
  User& a = joined("ala", "room", 0, 500);
  a.rec.reconnect = true;
  const uint16_t port = server->port();

  server->stop();
  ASSERT_TRUE(pump([&] { return a.rec.disconnects == 1; }));
  EXPECT_EQ(a.client->disconnectCause(), DisconnectCause::ServerClosed);
  EXPECT_TRUE(a.client->publicChannels().empty());
  EXPECT_FALSE(a.client->publish("room", "lost"));
  // The attempt made at once finds nobody.
  ASSERT_TRUE(pump([&] { return a.rec.disconnects == 2; }));
  EXPECT_EQ(a.client->disconnectCause(), DisconnectCause::TimedOut);
  EXPECT_EQ(a.rec.connects, 1);

  startServer(port);
  ASSERT_TRUE(pump([&] { return a.rec.connects == 2 && a.client->canChat(); }, 20));
  ASSERT_TRUE(a.client->subscribe({"room"}));
  ASSERT_TRUE(pump([&] { return a.rec.subscribedOk.size() == 2; }));
  ASSERT_TRUE(a.client->publish("room", "back"));
  ASSERT_TRUE(pump([&] { return !a.rec.lines.empty(); }));
  EXPECT_EQ(a.rec.lines.back().message, "back");
}

TEST_F(Chat, AnUnknownApplicationIdIsRefusedWithAReason) {
  User& x = user("eve", "not-this-game");
  ASSERT_TRUE(pump([&] { return x.rec.disconnects == 1; }));
  EXPECT_EQ(x.client->state(), ChatState::Disconnected);
  EXPECT_EQ(x.client->disconnectCause(), DisconnectCause::Refused);
  EXPECT_NE(x.client->disconnectReason().find("unknown application id \"not-this-game\""),
            std::string::npos)
      << x.client->disconnectReason();
  EXPECT_FALSE(x.rec.errors.empty());
  EXPECT_EQ(x.rec.connects, 0);
  EXPECT_EQ(server->userCount(), 0u);

  // Applications and versions do not share channels.
  User& a = joined("ala", "room");
  User& other = user("olo", "second-app");
  ASSERT_TRUE(pump([&] { return other.client->canChat(); }));
  ASSERT_TRUE(other.client->subscribe({"room"}));
  ASSERT_TRUE(pump([&] { return !other.rec.subscribedOk.empty(); }));
  ASSERT_TRUE(other.client->publish("room", "hello?"));
  ASSERT_TRUE(pump([&] { return !other.rec.lines.empty(); }));
  settle();
  EXPECT_TRUE(a.rec.lines.empty());
}

TEST_F(Chat, LongMessagesAreCutAndControlCharactersStripped) {
  User& a = joined("al\ta\n", "room");
  EXPECT_EQ(a.client->userName(), "ala");
  const std::string e = "\xc3\xa9";  // é: two bytes
  const size_t limit = 500;          // docs/chat.md: a message's bytes
  struct Case {
    std::string sent, received;
  };
  const std::vector<Case> cases = {
      {"he\x01llo\nwor\x7fld\r", "helloworld"},
      {"bidi \xe2\x80\xae"
       "txet",
       "bidi txet"},
      {std::string(2000, 'x'), std::string(limit, 'x')},
      // Cut at a character boundary, never inside one.
      {std::string(limit - 1, 'a') + e, std::string(limit - 1, 'a')},
      {"broken \xc3 utf-8 \xff", "broken  utf-8 "},
      {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"},
  };
  for (const Case& c : cases) ASSERT_TRUE(a.client->publish("room", c.sent));
  ASSERT_TRUE(pump([&] { return a.rec.lines.size() == cases.size(); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(a.rec.lines[i].message, cases[i].received) << "case " << i;
    EXPECT_EQ(a.rec.lines[i].sender, "ala");
  }

  // Nothing left after cleaning is not published.
  ASSERT_TRUE(a.client->publish("room", "\x01\x02"));
  ASSERT_TRUE(pump([&] { return !a.rec.warnings.empty(); }));
  EXPECT_EQ(a.rec.lines.size(), cases.size());
}

TEST(ChatText, CleaningNames) {
  EXPECT_EQ(cleanName("  ala  ", 32), "ala");
  EXPECT_EQ(cleanName(" \x01 ", 32), "");
  EXPECT_EQ(cleanName("abc def", 4), "abc");
  EXPECT_EQ(cleanText("\xe0\x80\xaf", 10), "");  // an overlong form
  EXPECT_EQ(cleanText("\xed\xa0\x80", 10), "");  // a surrogate
  EXPECT_EQ(cleanText("\xc2\x85x", 10), "x");    // a C1 control
}

// docs/chat.md: 5 messages a second per user, 20 saved up at most.
TEST_F(Chat, AFloodIsHeldToTheRate) {
  User& a = joined("ala", "room");
  User& b = joined("bob", "room");
  const size_t dropped = server->droppedPackets();
  // The clock stands still: only the saved-up burst gets through.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(a.client->publish("room", std::to_string(i)));
  ASSERT_TRUE(pump([&] { return server->droppedPackets() == dropped + 30; }));
  // One second later, five more.
  clock += 1;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.client->publish("room", "late" + std::to_string(i)));
  ASSERT_TRUE(pump([&] { return server->droppedPackets() == dropped + 35; }));
  // Others are not held back by one user's flood; what bob says now reaches him after all of
  // ala's messages that got through.
  ASSERT_TRUE(b.client->publish("room", "still here"));
  ASSERT_TRUE(pump([&] { return !b.rec.lines.empty() && b.rec.lines.back().sender == "bob"; }));
  ASSERT_EQ(b.rec.lines.size(), 20u + 5u + 1u);
  EXPECT_EQ(b.rec.lines[19].message, "19");
  EXPECT_EQ(b.rec.lines[20].message, "late0");
  EXPECT_EQ(b.rec.lines[24].message, "late4");
  ASSERT_TRUE(pump([&] { return !a.rec.lines.empty() && a.rec.lines.back().sender == "bob"; }));
  EXPECT_FALSE(a.rec.warnings.empty());
}

TEST_F(Chat, PrivateMessagesReachTheUserAndTheSenderKeepsACopy) {
  User& a = joined("ala", "room");
  User& b = joined("bob", "other");
  ASSERT_TRUE(a.client->sendPrivateMessage("bob", "psst"));
  ASSERT_TRUE(pump([&] { return !a.rec.privates.empty() && !b.rec.privates.empty(); }));
  EXPECT_EQ(b.rec.privates[0], (Line{"ala", "ala", "psst"}));
  EXPECT_EQ(a.rec.privates[0], (Line{"bob", "ala", "psst"}));
  ASSERT_TRUE(b.client->findPrivateChannel("ala"));
  EXPECT_EQ(b.client->findPrivateChannel("ala")->messages().front(), "psst");
  EXPECT_TRUE(b.client->findPrivateChannel("ala")->isPrivate());

  ASSERT_TRUE(a.client->sendPrivateMessage("nobody", "hello"));
  ASSERT_TRUE(pump([&] { return !a.rec.warnings.empty(); }));
  EXPECT_NE(a.rec.warnings.back().find("\"nobody\" is not online"), std::string::npos);
}

// A name belongs to one connection: a second "ala" is renamed, cannot read ala's private
// messages and publishes under its own name.
TEST_F(Chat, AUserNameIsHeldByOneConnection) {
  User& ala = joined("ala", "room");
  User& twin = joined("ala", "room");
  User& bob = joined("bob", "room");
  EXPECT_EQ(ala.client->userName(), "ala");
  EXPECT_EQ(twin.client->userName(), "ala-2");
  ASSERT_TRUE(twin.client->publish("room", "hi"));
  ASSERT_TRUE(pump([&] { return !bob.rec.lines.empty(); }));
  EXPECT_EQ(bob.rec.lines[0], (Line{"room", "ala-2", "hi"}));
  ASSERT_TRUE(bob.client->sendPrivateMessage("ala", "psst"));
  ASSERT_TRUE(bob.client->publish("room", "after"));
  // Bob's later publication reaches the twin after the private message would have.
  ASSERT_TRUE(pump([&] { return !ala.rec.privates.empty() && twin.rec.lines.size() == 2; }));
  EXPECT_EQ(twin.rec.lines[1], (Line{"room", "bob", "after"}));
  EXPECT_TRUE(twin.rec.privates.empty());

  // Once the holder leaves, the name is free again.
  ala.client->disconnect();
  ASSERT_TRUE(pump([&] { return server->userCount() == 2; }));
  User& again = user("ala");
  ASSERT_TRUE(pump([&] { return again.rec.connects == 1; }));
  EXPECT_EQ(again.client->userName(), "ala");
}

TEST_F(Chat, UnsubscribedChannelsStopDelivering) {
  User& a = joined("ala", "room");
  User& b = joined("bob", "room");
  auto kept = b.client->findPublicChannel("room");
  ASSERT_TRUE(b.client->unsubscribe({"room"}));
  ASSERT_TRUE(pump([&] { return !b.rec.left.empty(); }));
  EXPECT_EQ(b.rec.left, (std::vector<std::string>{"room"}));
  EXPECT_FALSE(b.client->findPublicChannel("room"));
  // A channel needs no subscription to be published to; only subscribers receive.
  ASSERT_TRUE(b.client->publish("room", "left the room."));
  ASSERT_TRUE(pump([&] { return !a.rec.lines.empty(); }));
  EXPECT_EQ(a.rec.lines[0], (Line{"room", "bob", "left the room."}));
  settle();
  EXPECT_TRUE(b.rec.lines.empty());
  EXPECT_EQ(kept->size(), 0u);  // a record held by the game stays usable
}

// A peer speaking the transport but not the protocol: what it sends is dropped, reaches no one
// and does not stop the server.
TEST_F(Chat, MalformedPacketsAreDroppedAndReachNoOne) {
  User& a = joined("ala", "room");
  net::HostConfig hc;
  hc.maxPeers = 1;
  auto raw = net::Host::create(hc);
  ASSERT_TRUE(raw);
  const net::PeerId peer = raw->connect("127.0.0.1", server->port(), 0);
  std::vector<net::NetEvent> events;
  bool up = false, kicked = false;
  uint32_t code = 0;
  auto rawPump = [&] {
    events.clear();
    raw->service(events, 0);
    for (auto& e : events) {
      if (e.type == net::NetEvent::Type::Connected) up = true;
      if (e.type == net::NetEvent::Type::Disconnected) kicked = true, code = e.data;
    }
  };
  ASSERT_TRUE(pump([&] { return rawPump(), up; }));

  auto sendValue = [&](const net::Value& v) {
    raw->send(peer, net::Channel::Reliable, net::encode(v));
  };
  using net::Array;
  using net::Value;
  const std::vector<uint8_t> garbage = {0xc1, 0xff, 0x00, 0x13};
  raw->send(peer, net::Channel::Reliable, garbage);
  sendValue(Value(Array{Value(int32_t(Msg::Publish)), Value("room"), Value("before hello")}));
  sendValue(Value(Array{Value(int32_t(Msg::Hello)), Value(kProtocolVersion), Value(kApp),
                        Value("1.0"), Value("raw")}));
  sendValue(Value(Array{Value(int32_t(Msg::Publish)), Value(int32_t(5)), Value("x")}));
  sendValue(Value(Array{Value(int32_t(Msg::Publish)), Value("room")}));
  sendValue(Value(Array{Value(int32_t(Msg::Subscribe)), Value(Array{Value(1.5f)}), Value(0)}));
  sendValue(Value(Array{Value(int32_t(Msg::SetStatus)), Value(int32_t(-3)), Value()}));
  sendValue(Value(Array{Value(int32_t(999))}));
  sendValue(Value("not a message"));
  const size_t malformed = 8;
  ASSERT_TRUE(pump([&] { return rawPump(), server->droppedPackets() >= malformed; }));

  // The server still serves, and nothing of the above reached the subscriber.
  ASSERT_TRUE(a.client->publish("room", "fine"));
  ASSERT_TRUE(pump([&] { return rawPump(), !a.rec.lines.empty(); }));
  settle();
  ASSERT_EQ(a.rec.lines.size(), 1u);
  EXPECT_EQ(a.rec.lines[0], (Line{"room", "ala", "fine"}));

  // A peer that keeps at it is let go.
  for (int i = 0; i < 20; ++i) raw->send(peer, net::Channel::Reliable, garbage);
  ASSERT_TRUE(pump([&] { return rawPump(), kicked; }));
  EXPECT_EQ(code, uint32_t(CloseCode::Kicked));
  EXPECT_TRUE(a.client->canChat());
}

// With no server configured, clients use the one embedded in the process, and the application
// id comes from the settings.
TEST_F(Chat, TheEmbeddedDefaultServesClientsWithTheConfiguredAppId) {
  const std::string appId = configuredAppId();
  ASSERT_FALSE(appId.empty());
  ChatClientConfig c;  // no address: embedded
  c.timeoutMs = 2000;
  Recorder ra, rb;
  ChatClient a(ra, ChatTransport::Udp, c), b(rb, ChatTransport::Udp, c);
  ASSERT_TRUE(a.connect(appId, "1.0", "ala"));
  ASSERT_TRUE(b.connect(appId, "1.0", "bob"));
  ASSERT_TRUE(pump([&] { return a.service(), b.service(), a.canChat() && b.canChat(); }));
  ASSERT_TRUE(a.subscribe({"room"}) && b.subscribe({"room"}));
  ASSERT_TRUE(pump([&] {
    a.service(), b.service();
    return !ra.subscribedOk.empty() && !rb.subscribedOk.empty();
  }));
  ASSERT_TRUE(b.publish("room", "joined the room."));
  ASSERT_TRUE(pump([&] { return a.service(), b.service(), !ra.lines.empty(); }));
  EXPECT_EQ(ra.lines[0], (Line{"room", "bob", "joined the room."}));
}

}  // namespace
}  // namespace kostka::chat
