// Rooms spread over the server's workers: clients come to the first one and are moved to the
// worker of their room by the client library, unseen by the game.
#include <map>

#include "room_test_util.h"

namespace kostka::room::testing {
namespace {

using net::Array;
using net::Table;
using net::Value;

TEST_F(RoomTest, RoomsLiveOnWorkersAndClientsFollowThem) {
  server.reset();
  ServerOptions o;
  o.threads = 3;
  o.roomsPerWorker = 1;
  startServer(o);
  RoomOptions mode;
  mode.properties.emplace("m", "1");
  mode.lobbyProperties = {"m"};
  // The first worker holds one room here: the first room stays on it, the second goes on.
  Recorder& a = joined("a", "first", mode);
  Recorder& b = joined("b", "second", mode);
  EXPECT_EQ(b.client.localPlayerNumber(), 1);
  Recorder& c = joined("c", "second");
  EXPECT_EQ(c.client.localPlayerNumber(), 2);
  ASSERT_TRUE(pump([&] { return b.has("entered 2"); }));
  // A random join finds the oldest fitting room, wherever it is.
  Table match;
  match.emplace("m", "1");
  Recorder& d = connect("d");
  ASSERT_TRUE(d.client.joinRandomRoom(match));
  ASSERT_TRUE(pump([&] { return d.client.inRoom(); }));
  EXPECT_EQ(d.client.roomName(), "first");
  ASSERT_TRUE(a.client.setRoomOpen(false));
  ASSERT_TRUE(pump([&] { return !d.client.roomOpen(); }));
  Recorder& e = connect("e");
  ASSERT_TRUE(e.client.joinRandomRoom(match));
  ASSERT_TRUE(pump([&] { return e.client.inRoom(); }));
  EXPECT_EQ(e.client.roomName(), "second");

  // Play goes on where the room is.
  const int32_t view = b.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_TRUE(pump([&] { return c.count("created") == 1 && e.count("created") == 1; }));
  ASSERT_TRUE(c.client.call(view, "atakowany", CallTarget::Others, Array{Value(int32_t(1))}));
  ASSERT_TRUE(pump([&] { return b.count("call") == 1 && e.count("call") == 1; }));
  // The moves were not the game's business: one connection, one join each.
  for (Recorder* r : {&b, &c, &e}) {
    EXPECT_EQ(r->count("connected"), 1u);
    EXPECT_EQ(r->count("joined"), 1u);
    EXPECT_EQ(r->count("disconnected"), 0u);
  }
  // One lobby over all workers.
  Recorder& watcher = connect("watcher");
  ASSERT_TRUE(watcher.client.joinLobby());
  ASSERT_TRUE(pump([&] { return watcher.client.roomCount() == 2; }));
  ASSERT_TRUE(pump([&] {
    const ServerStats s = server->stats();
    return s.rooms == 2 && s.players == 5 && s.peers == 6;
  }));
  // A name is taken across workers.
  Recorder& f = connect("f");
  ASSERT_TRUE(f.client.createRoom("second"));
  ASSERT_TRUE(pump([&] { return f.joinError != JoinError::None; }));
  EXPECT_EQ(f.joinError, JoinError::NameTaken);
}

// A server with few players keeps them on few workers (a worker woken for a handful of players
// costs more than it relays); once every worker has its fill, new rooms go where there are fewest.
TEST_F(RoomTest, NewRoomsFillAWorkerBeforeTheNext) {
  server.reset();
  auto directory = std::make_shared<LocalRoomDirectory>();
  ServerOptions o;
  o.threads = 3;
  o.roomsPerWorker = 2;
  o.directory = directory;
  startServer(o);
  std::vector<Recorder*> players;
  for (int i = 0; i < 9; ++i)
    players.push_back(&joined(fmt::format("p{}", i), fmt::format("room{}", i)));
  // The two rooms of the second worker end: it is below its fill again.
  ASSERT_TRUE(players[2]->client.leaveRoom());
  ASSERT_TRUE(players[3]->client.leaveRoom());
  ASSERT_TRUE(pump([&] { return server->stats().rooms == 7; }));
  joined("p9", "room9");
  std::map<std::string, int32_t> workerOf;
  for (const RoomListing& l : directory->list()) workerOf[l.name] = l.worker;
  const std::map<std::string, int32_t> expected = {{"room0", 0}, {"room1", 0}, {"room4", 2},
                                                   {"room5", 2}, {"room6", 0}, {"room7", 1},
                                                   {"room8", 2}, {"room9", 1}};
  EXPECT_EQ(workerOf, expected);
  for (Recorder* r : players) EXPECT_EQ(r->count("disconnected"), 0u);
}

}  // namespace
}  // namespace kostka::room::testing
