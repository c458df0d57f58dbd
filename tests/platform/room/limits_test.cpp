// The room server's limits: places per address, idle connections, replies too large for one
// packet, memory, player numbers and names; and players of different game versions apart.
#include "platform/room/messages.h"
#include "platform/room/metrics.h"
#include "room_test_util.h"

namespace kostka::room::testing {
namespace {

using net::Array;
using net::Table;
using net::Value;

// Filler of an exact size, from which the tests below work out when a limit is reached.
std::string bytes(size_t n) {
  return std::string(n, 'x');
}

// Takes the limit from the default options, so the test follows when that default changes. All
// peers come from loopback, which makes them one address.
TEST_F(RoomTest, OneAddressCannotTakeEveryPlaceByDefault) {
  const size_t limit = ServerOptions{}.peersPerAddress;
  ASSERT_GT(limit, 0u);
  std::vector<std::unique_ptr<RawPeer>> raw;
  for (size_t i = 0; i < limit + 1; ++i) {
    raw.push_back(std::make_unique<RawPeer>(server->port(), 500));
    // Keeps a plain pointer to the peer. It stays valid when the vector grows, because only the
    // unique_ptrs move, not the peers they own.
    pumps.push_back([p = raw.back().get()] { p->service(); });
  }
  auto connected = [&] {
    return size_t(std::count_if(raw.begin(), raw.end(), [](auto& p) { return p->connected(); }));
  };
  auto refused = [&] {
    return size_t(std::count_if(raw.begin(), raw.end(), [](auto& p) { return p->closed; }));
  };
  // Both counts must be exact: one connection over the limit is refused, and none of the earlier
  // ones is dropped to make room for it.
  ASSERT_TRUE(pump([&] { return connected() == limit && refused() == 1; }, 10))
      << connected() << " connected, " << refused() << " refused";
}

// Each worker has a port of its own: 40 connections from one address to each of four are
// still 32 in all.
TEST_F(RoomTest, TheLimitPerAddressHoldsAcrossWorkers) {
  server.reset();
  ServerOptions o;
  o.threads = 4;
  startServer(o);
  const size_t limit = o.peersPerAddress;
  std::vector<std::unique_ptr<RawPeer>> raw;
  for (uint16_t port : server->workerPorts())
    for (int i = 0; i < 40; ++i) {
      raw.push_back(std::make_unique<RawPeer>(port, 500));
      pumps.push_back([p = raw.back().get()] { p->service(); });
    }
  ASSERT_EQ(raw.size(), 160u);
  auto standing = [&] {
    return size_t(std::count_if(raw.begin(), raw.end(),
                                [](auto& p) { return p->connected() && !p->closed; }));
  };
  auto ended = [&] {
    return size_t(std::count_if(raw.begin(), raw.end(), [](auto& p) { return p->closed; }));
  };
  EXPECT_TRUE(pump([&] { return standing() == limit && ended() == raw.size() - limit; }, 15))
      << standing() << " standing, " << ended() << " refused";
  EXPECT_EQ(server->stats().peers, limit);
  // A place comes free when one leaves.
  for (auto& p : raw)
    if (p->connected()) {
      p->host->disconnect(p->peer, 2);
      break;
    }
  RawPeer late(server->workerPorts().back(), 500);
  pumps.push_back([&] { late.service(); });
  ASSERT_TRUE(pump([&] { return late.connected(); }));
  late.send(wire::encode(msg::Hello{kProtocolVersion, "v4.2", "late"}));
  EXPECT_TRUE(pump([&] { return late.count(Msg::Welcome) == 1; }));
}

TEST_F(RoomTest, ConnectionsOutsideTheLobbyAndRoomsTimeOut) {
  // The server reads this variable as its clock, so the test jumps ahead by half a minute without
  // waiting for it.
  double clock = 100;
  server.reset();
  ServerOptions o;
  o.clock = [&] { return clock; };
  o.idleTimeout = 30;
  o.helloTimeout = 5;
  startServer(o);
  Recorder& idle = connect("idle");
  Recorder& browsing = connect("browsing");
  ASSERT_TRUE(browsing.client.joinLobby());
  Recorder& playing = joined("playing", "r");
  // Never sends Hello, so it falls under helloTimeout, while the other three have finished the
  // handshake and fall under idleTimeout.
  RawPeer silent(server->port());
  pumps.push_back([&] { silent.service(); });
  ASSERT_TRUE(pump([&] { return browsing.client.inLobby() && server->stats().peers == 4; }));

  // 6 s is past the 5 s for the handshake but well short of the 30 s for idling.
  clock += 6;  // past the handshake time-out only
  ASSERT_TRUE(pump([&] { return silent.closed; }));
  EXPECT_TRUE(idle.client.isConnected());
  // 6 + 25 = 31 s, just past idleTimeout. The browsing and playing clients are as old, and only
  // their place in a lobby or room spares them.
  clock += 25;  // 31 s after the others came
  ASSERT_TRUE(pump([&] { return idle.has("disconnected"); }));
  EXPECT_TRUE(browsing.client.isConnected());
  EXPECT_TRUE(playing.client.isConnected());
  // Leaving the room starts the idle time again.
  ASSERT_TRUE(playing.client.leaveRoom());
  ASSERT_TRUE(pump([&] { return playing.has("left"); }));
  // The player left with the clock at 131, so the 30 s run out at 161, and this sets it to 162.
  clock += 31;
  ASSERT_TRUE(pump([&] { return playing.has("disconnected"); }));
  EXPECT_TRUE(browsing.client.isConnected());
}

// Players of 30 KB of properties each: the fifth one's join answer would not fit in a packet,
// so it is refused with a reason instead of being counted and never told.
TEST_F(RoomTest, AJoinWhoseAnswerWouldNotFitIsRefused) {
  std::vector<Recorder*> players;
  for (int i = 1; i <= 5; ++i) {
    Recorder& r = connect(fmt::format("p{}", i));
    ASSERT_TRUE(r.client.setPlayerProperties(one("skin", bytes(30000))));
    ASSERT_TRUE(r.client.joinOrCreateRoom("heavy", {}));
    ASSERT_TRUE(pump([&] { return r.client.inRoom() || r.joinError != JoinError::None; }));
    players.push_back(&r);
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(players[i]->client.inRoom()) << i;
  EXPECT_EQ(players[4]->joinError, JoinError::Full);
  EXPECT_NE(players[4]->joinReason.find("too large"), std::string::npos) << players[4]->joinReason;
  EXPECT_EQ(server->stats().players, 4u);
  // A member cannot grow the room's state past what a joiner could be sent either.
  Recorder& first = *players[0];
  ASSERT_TRUE(first.client.setPlayerProperties(one("more", bytes(2700))));
  ASSERT_TRUE(pump([&] { return first.has("failed setPlayerProperties"); }));
  EXPECT_NE(first.refusal.find("too large"), std::string::npos) << first.refusal;
  // Nor through the room's own properties, which every joiner is sent as well.
  ASSERT_TRUE(first.client.setRoomProperties(one("more", bytes(2700))));
  ASSERT_TRUE(pump([&] { return first.has("failed setRoomProperties"); }));
  EXPECT_NE(first.refusal.find("too large to send to a joiner"), std::string::npos)
      << first.refusal;
  // Its own request answered, the refusal reached nobody else.
  ASSERT_TRUE(players[1]->client.setRoomProperties(one("after", int32_t(1))));
  ASSERT_TRUE(pump([&] { return first.count("room props") == 1; }));
  EXPECT_EQ(players[1]->count("player props"), 0u);
}

// Each room lists a property of 30,000 bytes, so the six together come to 180,000. Every room has
// a host of its own who stays in it.
TEST_F(RoomTest, ALongRoomListComesInPages) {
  RoomOptions o;
  o.properties.emplace("big", bytes(30000));
  o.lobbyProperties = {"big"};
  for (int i = 0; i < 6; ++i) joined(fmt::format("host{}", i), fmt::format("room{}", i), o);
  Recorder& watcher = connect("watcher");
  ASSERT_TRUE(watcher.client.joinLobby());
  ASSERT_TRUE(pump([&] { return watcher.client.roomCount() == 6; }));
  EXPECT_EQ(watcher.count("room list"), 1u);  // told once, when the last page came
  // Creation order and name order agree here, so index 5 is room5 by either.
  EXPECT_EQ(watcher.client.roomList()[5].name, "room5");
  EXPECT_EQ(watcher.client.roomList()[5].properties.at("big"), Value(bytes(30000)));
}

TEST_F(RoomTest, TheClientRefusesAMessageOverTheLimitAtOnce) {
  Recorder& a = joined("a", "r");
  // The text alone is one byte over, before anything the message adds around it.
  const Value big(bytes(Limits::kMaxMessageBytes + 1));
  // Refused inside the client: the result is there without a pump in between. Such failures carry
  // the message's name, SetRoomProps, while those answered by the server carry the operation's, as
  // in "failed setPlayerProperties".
  EXPECT_FALSE(a.client.setRoomProperties(one("big", big)));
  EXPECT_TRUE(a.has("failed SetRoomProps"));
  EXPECT_NE(a.refusal.find("more than the 65536"), std::string::npos) << a.refusal;
  // The local copy must not keep a value that was never sent.
  EXPECT_EQ(a.client.roomProperties().count("big"), 0u);
  // 0 is the answer for an object that was not made, and no view may be left behind.
  EXPECT_EQ(a.client.createObject("x", {}, {}, 0, Array{big}), 0);
  EXPECT_TRUE(a.has("failed CreateObject"));
  EXPECT_TRUE(a.client.views().empty());
  // The connection is not held up: the next request goes through.
  ASSERT_TRUE(a.client.setRoomProperties(one("small", int32_t(1))));
  ASSERT_TRUE(pump([&] { return a.count("room props") == 1; }));
}

TEST_F(RoomTest, MemoryIsBoundedPerPlayerAndPerServer) {
  server.reset();
  ServerOptions o;
  o.maxBytesPerPlayer = 120000;
  o.maxServerBytes = 200000;
  startServer(o);
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  const Array data{Value(bytes(50000))};
  std::vector<int32_t> made;
  auto create = [&](Recorder& who) {
    const size_t created = (&who == &a ? b : a).count("created");
    const size_t failed = who.count("failed createObject");
    made.push_back(who.client.createObject("x", {}, {}, 0, data));
    EXPECT_TRUE(pump([&] {
      return (&who == &a ? b : a).count("created") > created ||
             who.count("failed createObject") > failed;
    }));
    return who.count("failed createObject") == failed;
  };
  EXPECT_TRUE(create(a));
  EXPECT_TRUE(create(a));
  EXPECT_FALSE(create(a));
  EXPECT_NE(a.refusal.find("player's share"), std::string::npos) << a.refusal;
  EXPECT_TRUE(create(b));
  EXPECT_FALSE(create(b));
  EXPECT_NE(b.refusal.find("server's memory"), std::string::npos) << b.refusal;
  EXPECT_LE(server->stats().memoryBytes, o.maxServerBytes);
  EXPECT_GT(server->stats().memoryBytes, 150000u);
  EXPECT_EQ(server->stats().memoryLimit, o.maxServerBytes);

  // Destroying frees the server's memory and the player's share again; leaving frees
  // everything.
  ASSERT_TRUE(a.client.destroyObject(made[0]));
  ASSERT_TRUE(pump([&] { return b.has(fmt::format("destroyed {}", made[0])); }));
  EXPECT_TRUE(create(b));
  ASSERT_TRUE(a.client.destroyObject(made[1]));
  ASSERT_TRUE(pump([&] { return b.has(fmt::format("destroyed {}", made[1])); }));
  EXPECT_TRUE(create(a)) << a.refusal;  // its share has room for one again
  a.client.leaveRoom();
  b.client.leaveRoom();
  ASSERT_TRUE(pump([&] { return server->stats().rooms == 0; }));
  // What was still queued for the players counts until it is sent and acknowledged, and the
  // queues are weighed every few milliseconds: the memory comes back to nothing soon after.
  EXPECT_TRUE(pump([&] { return server->stats().memoryBytes == 0; }))
      << server->stats().memoryBytes;
}

// 21,500 joins and leaves (more than there are player numbers) leave the room usable.
// A member that stops reading while another player sends it big reliable calls (60 KB, 250 a
// second): what is queued for it shows in the server's memory, stays bounded, and the slow
// member is disconnected; the others play on.
TEST_F(RoomTest, WhatIsQueuedForASlowReaderIsCountedAndBounded) {
  Recorder& attacker = joined("attacker", "r");
  Recorder& member = joined("member", "r");
  RawPeer slow(server->port());
  ASSERT_TRUE(pump([&] {
    slow.service();
    return slow.connected();
  }));
  slow.send(wire::encode(msg::Hello{kProtocolVersion, "v4.2", "slow"}));
  ASSERT_TRUE(pump([&] {
    slow.service();
    return slow.count(Msg::Welcome) == 1;
  }));
  slow.send(wire::encode(msg::JoinRoom{"r", std::nullopt}));
  ASSERT_TRUE(pump([&] {
    slow.service();
    return attacker.has("entered 3") && member.has("entered 3");
  }));
  // From here on the slow member reads nothing.
  const int32_t view = attacker.client.createObject("o", {}, {});
  const Array big{Value(bytes(60000))};
  const auto start = std::chrono::steady_clock::now();
  size_t sent = 0, most = 0;
  ASSERT_TRUE(pump(
      [&] {
        most = std::max(most, server->stats().memoryBytes);
        if (attacker.has("player left 3")) return true;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (sent < size_t(elapsed * 250)) {
          EXPECT_TRUE(attacker.client.callPlayer(view, "m", 3, big));
          ++sent;
        }
        return false;
      },
      20))
      << sent << " calls sent, " << server->stats().memoryBytes << " bytes kept";
  const size_t bound = ServerOptions{}.maxQueuedBytesPerPeer;
  EXPECT_GT(most, bound / 4) << "the queue did not show in the memory figure";
  EXPECT_LT(most, 2 * bound + (1u << 20));
  ASSERT_TRUE(pump([&] { return server->stats().memoryBytes < (1u << 20); }));
  EXPECT_TRUE(member.client.inRoom());
  EXPECT_TRUE(member.has("player left 3"));
  ASSERT_TRUE(attacker.client.callPlayer(view, "m", member.client.localPlayerNumber(),
                                         Array{Value("still here")}));
  EXPECT_TRUE(pump([&] { return member.count("call " + std::to_string(view) + " m") == 1; }));
}

// 21,500 joins and leaves (more than there are player numbers) leave the room usable.
TEST_F(RoomTest, PlayerNumbersAreReused) {
  // Hands messages straight to the server as if they came from that peer, which spares 43,000
  // trips over a socket. The parameter hides the helper function bytes.
  auto feed = [&](uint32_t peer, const std::vector<uint8_t>& bytes) {
    server->feed(peer, false, bytes.data(), bytes.size());
  };
  // Peer 0 stays throughout, so the room never empties and cannot start its numbering afresh.
  feed(0, wire::make(Msg::Hello, kProtocolVersion, "v4.2", "stays"));
  feed(0, wire::make(Msg::JoinRoom, "busy", Table{}));
  feed(1, wire::make(Msg::Hello, kProtocolVersion, "v4.2", "comes and goes"));
  for (int i = 0; i < 21500; ++i) {
    feed(1, wire::make(Msg::JoinRoom, "busy", Value()));
    feed(1, wire::make(Msg::LeaveRoom));
  }
  ASSERT_EQ(server->stats().rooms, 1u);
  Recorder& late = joined("late", "busy");
  // Peer 0 holds 1, and 2 is free again after the last leave.
  EXPECT_EQ(late.client.localPlayerNumber(), 2);

  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  joined("c", "r");
  b.client.leaveRoom();
  // Leaves a gap between a (1) and c (3), which the next player must fill instead of getting 4.
  ASSERT_TRUE(pump([&] { return a.has("player left 2"); }));
  Recorder& d = joined("d", "r");
  EXPECT_EQ(d.client.localPlayerNumber(), 2);
  EXPECT_EQ(a.client.findPlayer(2)->name, "d");
}

TEST_F(RoomTest, PlayerNamesAreCleanedAsTheChatCleansThem) {
  Recorder& a = joined("a", "r");
  RawPeer raw(server->port());
  pumps.push_back([&] { raw.service(); });
  ASSERT_TRUE(pump([&] { return raw.connected(); }));
  // Invalid UTF-8, a right-to-left override and a C1 control around the name.
  raw.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2",
                      "\xff\xe2\x80\xae"
                      "ev\xc2\x85il "));
  ASSERT_TRUE(pump([&] { return raw.count(Msg::Welcome) == 1; }));
  // The server tells the player the name it kept: the space at the end is gone as well.
  EXPECT_EQ(raw.last(Msg::Welcome).at(3), Value("evil"));
  raw.send(wire::make(Msg::JoinRoom, "r", Value()));
  ASSERT_TRUE(pump([&] { return a.has("entered 2"); }));
  EXPECT_EQ(a.client.findPlayer(2)->name, "evil");
  // A change of name later on is cleaned like the one in Hello. The literal needs no split after
  // \xae as the one above does: there the next letter, e, is a hex digit and would become part of
  // the escape.
  raw.send(wire::make(Msg::SetName, "\xe2\x80\xaeok\xc2\x85"));
  ASSERT_TRUE(pump([&] { return a.client.findPlayer(2)->name == "ok"; }));
}

// A server that takes any game version keeps each version's players to themselves: a lobby,
// room names and matchmaking of their own.
TEST_F(RoomTest, PlayersOfDifferentGameVersionsNeverMeet) {
  server.reset();
  startServer({}, true);
  RoomOptions mode;
  mode.properties.emplace("m", "0");
  mode.lobbyProperties = {"m"};
  // Same room name and same properties, so only the version can keep the two apart.
  Recorder& current = joined("current", "room1", mode, "v4.2");
  Recorder& old = joined("old", "room1", mode, "v4.1");
  EXPECT_EQ(old.client.localPlayerNumber(), 1);  // a room1 of its own
  EXPECT_TRUE(old.client.isMasterClient());
  Table m0 = one("m", Value("0"));
  Recorder& oldToo = connect("old too", "v4.1");
  // Both rooms match m = "0"; the v4.1 player must land in the v4.1 one.
  ASSERT_TRUE(oldToo.client.joinRandomRoom(m0));
  ASSERT_TRUE(pump([&] { return oldToo.client.inRoom(); }));
  ASSERT_TRUE(pump([&] { return old.has("entered 2"); }));
  EXPECT_EQ(current.count("entered"), 0u);

  Recorder& lobby42 = connect("watcher", "v4.2");
  Recorder& lobby41 = connect("watcher", "v4.1");
  ASSERT_TRUE(lobby42.client.joinLobby());
  ASSERT_TRUE(lobby41.client.joinLobby());
  ASSERT_TRUE(pump([&] { return lobby42.client.inLobby() && lobby41.client.inLobby(); }));
  ASSERT_EQ(lobby42.client.roomCount(), 1);
  EXPECT_EQ(lobby42.client.roomList()[0].playerCount, 1);
  ASSERT_EQ(lobby41.client.roomCount(), 1);
  // Two in the v4.1 room, old and old too, against one in the other.
  EXPECT_EQ(lobby41.client.roomList()[0].playerCount, 2);

  // The metrics add up all versions: two rooms, three players in them, and five connections with
  // the two watchers. The line breaks in the searched text make it match a whole line, so 2 is not
  // found in 20.
  const std::string metrics = metricsText(server->stats());
  EXPECT_NE(metrics.find("\nkostka_room_rooms 2\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nkostka_room_players 3\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nkostka_room_connections 5\n"), std::string::npos) << metrics;
}

}  // namespace
}  // namespace kostka::room::testing
