// The room server's authority checks, one row each: a hostile player sends what a check must
// refuse, and the same message with only the checked part made right. The refused one must
// reach nobody and be refused as the row says (dropped, or answered with Failed); its twin must
// go through, so the row fails when the check is gone and also when something else refuses.
#include "room_test_util.h"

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

}  // namespace
}  // namespace kostka::room::testing
