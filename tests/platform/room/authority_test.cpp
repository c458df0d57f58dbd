// The room server's authority checks, one row each: a hostile player sends what a check must
// refuse, and the same message with only the checked part made right. The refused one must
// reach nobody and be refused as the row says (dropped, or answered with Failed); its twin must
// go through, so the row fails when the check is gone and also when something else refuses.
#include "room_test_util.h"

#include <cmath>

namespace kostka::room::testing {
namespace {

using net::Array;
using net::Table;
using net::Value;

// Player 3's views; 300099 only carries the markers.
constexpr int32_t kOwn = 300001, kFixed = 300002, kMarker = 300099;

std::vector<uint8_t> callOn(int32_t view, const char* method, uint8_t target, Array args = {},
                            int32_t player = 0) {
  return wire::make(Msg::Call, view, method, Value(target), player, std::move(args));
}

std::vector<uint8_t> create(int32_t view, const char* tmpl) {
  return wire::make(Msg::CreateObject, view, tmpl, Vec3{}, Quat{}, Value(uint8_t(0)), Array{},
                    false, Value(uint8_t(0)));
}

Array args(size_t n) {
  return Array(n, Value(int32_t(1)));
}

struct Row {
  const char* check;
  std::vector<uint8_t> refused;
  const char* failedOp;  // the Failed answer's operation; nullptr: dropped without one
  std::vector<uint8_t> twin;
  bool twinFromMaster = false;  // sent by the master client (the check is about who sends)
  net::Channel channel = net::Channel::Reliable;
  std::string twinSeen;  // what b logs when the twin goes through; empty: a stream arrives
};

TEST_F(RoomTest, EveryAuthorityCheckRefusesOnItsOwnGround) {
  Recorder& a = joined("a", "r");  // player 1, the master client
  Recorder& b = joined("b", "r");  // player 2
  const int32_t aView =
      a.client.createObject("glownaPostac-Multiplayer", {}, {}, 0, {}, OwnershipMode::Fixed);
  RawPeer evil(server->port());
  pumps.push_back([&] { evil.service(); });
  ASSERT_TRUE(pump([&] { return evil.connected(); }));
  evil.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2", "evil"));
  evil.send(wire::make(Msg::JoinRoom, "r", Value()));
  evil.send(create(kOwn, "x"));
  evil.send(create(kMarker, "marker"));
  evil.send(wire::make(Msg::CreateObject, kFixed, "fixed", Vec3{}, Quat{}, Value(uint8_t(0)),
                       Array{}, false, Value(uint8_t(OwnershipMode::Fixed))));
  ASSERT_TRUE(pump([&] { return b.count("created") == 4 && a.count("created") == 3; }));

  const std::vector<Row> rows = {
      {"at most 32 arguments", callOn(kOwn, "many", 1, args(33)), nullptr,
       callOn(kOwn, "many", 1, args(32)), false, net::Channel::Reliable,
       "call 300001 many [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
       "1, 1, 1, 1, 1, 1, 1, 1, 1] from 3"},
      {"a view in the sender's own numbers", create(100002, "stolen"), nullptr,
       create(300003, "stolen"), false, net::Channel::Reliable, "created 300003 stolen"},
      {"plain relative templates", create(300004, "../up"), nullptr, create(300004, "up"), false,
       net::Channel::Reliable, "created 300004 up"},
      {"call targets 0 to 5", callOn(kOwn, "t", 6), nullptr, callOn(kOwn, "t", 1), false,
       net::Channel::Reliable, "call 300001 t [] from 3"},
      {"calls to a player of the room", callOn(kOwn, "p", 5, {}, 9), "call",
       callOn(kOwn, "p", 5, {}, 2), false, net::Channel::Reliable, "call 300001 p [] from 3"},
      {"property keys not empty", wire::make(Msg::SetRoomProps, Table{{"", Value(1)}}, Value()),
       nullptr, wire::make(Msg::SetRoomProps, Table{{"k", Value(1)}}, Value()), false,
       net::Channel::Reliable, "room props {k: 1}"},
      {"only the owner gives a fixed object away",
       wire::make(Msg::TransferOwnership, aView, int32_t(3)), "transferOwnership",
       wire::make(Msg::TransferOwnership, kFixed, int32_t(1)), false, net::Channel::Reliable,
       "owner 300002 3->1"},
      {"finite stream values", wire::make(Msg::Stream, kOwn, Array{Value(std::nanf(""))}), nullptr,
       wire::make(Msg::Stream, kOwn, Array{Value(1.5f)}), false, net::Channel::Unreliable, ""},
      {"finite positions",
       wire::make(Msg::CreateObject, 300005, "nan", Vec3{0, INFINITY, 0}, Quat{}, Value(uint8_t(0)),
                  Array{}, false, Value(uint8_t(0))),
       nullptr, create(300005, "nan"), false, net::Channel::Reliable, "created 300005 nan"},
      {"streams from the owner only", wire::make(Msg::Stream, aView, Array{Value(int32_t(7))}),
       nullptr, wire::make(Msg::Stream, kOwn, Array{Value(int32_t(7))}), false,
       net::Channel::Unreliable, ""},
      {"only the owner destroys", wire::make(Msg::DestroyObject, aView), "destroyObject",
       wire::make(Msg::DestroyObject, kOwn), false, net::Channel::Reliable, "destroyed 300001"},
      {"only the master client changes the room's flags",
       wire::make(Msg::SetRoomFlags, Value(), false),
       "setRoomFlags",
       {},
       true},
  };
  int marks = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.check);
    const size_t aLog = a.log.size(), bLog = b.log.size(), bStreams = b.streams.size();
    const size_t failed = evil.count(Msg::Failed);
    const uint64_t dropped = server->stats().dropped;
    evil.send(row.refused, row.channel);
    // Markers after it on both channels: once they are in, whatever it caused is in too.
    const std::string mark = fmt::format("mark{}", ++marks);
    evil.send(callOn(kMarker, mark.c_str(), 1));
    evil.send(wire::make(Msg::Stream, kMarker, Array{Value(mark)}), net::Channel::Unreliable);
    const std::string seen = fmt::format("call {} {} [] from 3", kMarker, mark);
    auto streamSeen = [&] {
      return !b.streams.empty() && b.streams.back().second == Array{Value(mark)};
    };
    const bool answered = row.failedOp != nullptr;
    ASSERT_TRUE(pump([&] {
      return a.has(seen) && b.has(seen) && streamSeen() &&
             (answered ? evil.count(Msg::Failed) == failed + 1
                       : server->stats().dropped == dropped + 1);
    }));
    EXPECT_EQ(std::vector<std::string>(a.log.begin() + long(aLog), a.log.end()),
              std::vector<std::string>{seen});
    EXPECT_EQ(std::vector<std::string>(b.log.begin() + long(bLog), b.log.end()),
              std::vector<std::string>{seen});
    EXPECT_EQ(b.streams.size(), bStreams + 1);
    EXPECT_TRUE(b.client.roomVisible());
    if (answered) {
      EXPECT_EQ(evil.last(Msg::Failed).at(1), Value(row.failedOp));
    }
    EXPECT_EQ(server->stats().dropped, dropped + (answered ? 0 : 1));

    // The twin goes through.
    if (row.twinFromMaster) {
      ASSERT_TRUE(a.client.setRoomVisible(false));
      ASSERT_TRUE(pump([&] { return !b.client.roomVisible(); }));
      continue;
    }
    const size_t twinStreams = b.streams.size();
    evil.send(row.twin, row.channel);
    if (row.twinSeen.empty())
      ASSERT_TRUE(pump([&] { return b.streams.size() > twinStreams; }));
    else
      ASSERT_TRUE(pump([&] { return b.has(row.twinSeen); })) << row.twinSeen;
  }
}

// A server with the game's kind of list: a character that is its player's own (one each),
// effects up to a bound, a folder of blocks; nothing else.
TEST_F(RoomTest, OnlyTemplatesForTheWireWithinTheirBoundsAndACharacterStaysItsPlayers) {
  server.reset();
  ServerOptions o;
  o.templates = {{"glownaPostac-Multiplayer", 1, true}, {"krew", 2}, {"bloki/", 0}};
  startServer(o);
  Recorder& a = joined("a", "r");  // player 1: a game client and its character
  Recorder& b = joined("b", "r");  // player 2: watches
  const int32_t character = a.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_TRUE(pump([&] { return b.has("created 100001 glownaPostac-Multiplayer"); }));
  RawPeer evil(server->port());
  pumps.push_back([&] { evil.service(); });
  ASSERT_TRUE(pump([&] { return evil.connected(); }));
  evil.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2", "evil"));
  evil.send(wire::make(Msg::JoinRoom, "r", Value()));
  ASSERT_TRUE(pump([&] { return b.has("entered 3"); }));
  int marks = 0;
  // Sends, then waits until b has seen all it caused (a call on the marker view after it).
  auto settle = [&](const std::vector<std::vector<uint8_t>>& messages) {
    for (const auto& m : messages)
      evil.send(m, m.size() > 1 && m[1] == uint8_t(Msg::Stream) ? net::Channel::Unreliable
                                                                : net::Channel::Reliable);
    const std::string mark = fmt::format("mark{}", ++marks);
    evil.send(callOn(kMarker, mark.c_str(), 1));
    return pump([&] { return b.has(fmt::format("call {} {} [] from 3", kMarker, mark)); });
  };
  ASSERT_TRUE(settle({create(kMarker, "krew")}));
  const uint64_t dropped = server->stats().dropped;
  ASSERT_TRUE(settle({create(300002, "levels/Poziom1"), create(300003, "przeciwnicy/czolg"),
                      create(300004, "bloki/kamien"), create(300005, "bloki/dach/gont"),
                      create(300006, "glownaPostac-Multiplayer"),
                      create(300007, "glownaPostac-Multiplayer"), create(300008, "krew"),
                      create(300009, "krew")}));
  EXPECT_FALSE(b.has("created 300002 levels/Poziom1"));
  EXPECT_FALSE(b.has("created 300003 przeciwnicy/czolg"));
  EXPECT_EQ(server->stats().dropped, dropped + 2);
  EXPECT_TRUE(b.has("created 300004 bloki/kamien"));
  EXPECT_TRUE(b.has("created 300005 bloki/dach/gont"));
  // One character each; two of "krew" at once (the marker is one).
  EXPECT_TRUE(b.has("created 300006 glownaPostac-Multiplayer"));
  EXPECT_FALSE(b.has("created 300007 glownaPostac-Multiplayer"));
  EXPECT_TRUE(b.has("created 300008 krew"));
  EXPECT_FALSE(b.has("created 300009 krew"));
  EXPECT_EQ(evil.count(Msg::Failed), 2u);
  // A place comes free when one goes.
  ASSERT_TRUE(settle({wire::make(Msg::DestroyObject, int32_t(300008)), create(300009, "krew")}));
  EXPECT_TRUE(b.has("created 300009 krew"));

  // The character was made in the default mode, takeover, yet it stays a's: not taken over,
  // steered, handed on or destroyed by another player.
  const size_t aLog = a.log.size();
  const size_t bStreams = b.streams.size();
  ASSERT_TRUE(settle({wire::make(Msg::TransferOwnership, character, int32_t(3)),
                      wire::make(Msg::Stream, character, Array{Value(std::nanf(""))}),
                      wire::make(Msg::TransferOwnership, character, int32_t(0)),
                      wire::make(Msg::DestroyObject, character)}));
  EXPECT_EQ(b.count("owner"), 0u);
  EXPECT_FALSE(b.has(fmt::format("destroyed {}", character)));
  EXPECT_EQ(b.streams.size(), bStreams);
  EXPECT_EQ(std::vector<std::string>(a.log.begin() + long(aLog), a.log.end()),
            std::vector<std::string>{fmt::format("call {} mark{} [] from 3", kMarker, marks)});
  EXPECT_EQ(evil.count(Msg::Failed), 5u);  // two transfers and the destruction
  // Its own player cannot hand it on either, and still steers it.
  ASSERT_TRUE(a.client.transferOwnership(character, 2));
  ASSERT_TRUE(pump([&] { return a.has("failed transferOwnership"); }));
  ASSERT_TRUE(a.client.sendStream(character, Array{Value(1.5f)}));
  ASSERT_TRUE(pump([&] { return b.streams.size() == bStreams + 1; }));
  EXPECT_EQ(b.count("owner"), 0u);
}

}  // namespace
}  // namespace kostka::room::testing
