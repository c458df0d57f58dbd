// The room directory shared through a real Redis: names unique across nodes, every node's
// rooms in every lobby, dead nodes leaving the lobby, and a node riding out a lost Redis.
#include "platform/cluster/redis_directory.h"

#include <gtest/gtest.h>

#include <optional>

#include "redis_process.h"

namespace kostka::cluster {
namespace {

using testing::eventually;
using testing::RedisProcess;

std::shared_ptr<RedisRoomDirectory> node(const RedisProcess& redis, const std::string& id,
                                         double ttl = 1.0, double heartbeat = 0.1) {
  RedisDirectoryOptions o;
  o.redis = redis.address();
  o.nodeId = id;
  o.address = "127.0.0.1:" + std::to_string(7000 + id[0]);
  o.heartbeat = heartbeat;
  o.ttl = ttl;
  std::string error;
  auto d = RedisRoomDirectory::create(o, &error);
  EXPECT_TRUE(d) << error;
  return d;
}

room::RoomListing listing(const std::string& name, int players) {
  room::RoomListing l;
  l.name = name;
  l.players = players;
  l.maxPlayers = 8;
  l.properties["m"] = net::Value("0");
  return l;
}

// A copy: the list is a temporary.
std::optional<room::RoomListing> find(const std::vector<room::RoomListing>& list,
                                      const std::string& name) {
  for (const auto& l : list)
    if (l.name == name) return l;
  return std::nullopt;
}

TEST(RedisDirectory, ANameIsClaimedOnceAcrossNodesAndFreedByRelease) {
  RedisProcess redis;
  auto a = node(redis, "a"), b = node(redis, "b");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->claim("", "room1"));
  EXPECT_FALSE(b->claim("", "room1"));
  EXPECT_FALSE(a->claim("", "room1"));
  a->release("", "room1");
  EXPECT_TRUE(eventually([&] { return b->claim("", "room1"); }));
}

TEST(RedisDirectory, EveryNodeListsEveryNodesRoomsWithTheirServer) {
  RedisProcess redis;
  auto a = node(redis, "a"), b = node(redis, "b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(b->claim("", "bees"));
  const uint64_t before = a->revision();
  b->publish(listing("bees", 3));
  ASSERT_TRUE(eventually([&] {
    auto l = find(a->list(), "bees");
    return l && l->players == 3;
  }));
  const std::optional<room::RoomListing> l = find(a->list(), "bees");
  EXPECT_EQ(l->server, "b");
  EXPECT_EQ(l->maxPlayers, 8);
  EXPECT_EQ(l->properties.at("m"), net::Value("0"));
  EXPECT_GT(a->revision(), before);
  EXPECT_TRUE(eventually([&] { return a->addressOf("b") == "127.0.0.1:7098"; }));
  // Its own node lists it as its own (no server), once.
  ASSERT_TRUE(find(b->list(), "bees"));
  EXPECT_EQ(find(b->list(), "bees")->server, "");
  EXPECT_EQ(b->list().size(), 1u);

  b->release("", "bees");
  EXPECT_TRUE(eventually([&] { return !find(a->list(), "bees"); }));
}

// A node's rooms go with the node: when its key has expired (its time to live after its
// last heartbeat), every other node drops them with it, however long their own keys live.
TEST(RedisDirectory, ADeadNodesRoomsLeaveEveryLobbyWithTheNode) {
  RedisProcess redis;
  auto a = node(redis, "a"), b = node(redis, "b", 2.0);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(b->claim("", "doomed"));
  b->publish(listing("doomed", 1));
  ASSERT_TRUE(eventually([&] { return find(a->list(), "doomed").has_value(); }));
  ASSERT_TRUE(eventually([&] { return a->nodes().size() == 2; }));
  RedisLink redisCli;
  ASSERT_TRUE(redisCli.connect(redis.address(), std::chrono::seconds(1)));
  const std::string roomKey = std::string("kostka:room:\n") + "doomed";
  const RedisReply record = redisCli.command({"GET", roomKey});
  ASSERT_EQ(record.kind, RedisReply::Kind::Text);
  b->abandon();  // no goodbye: its keys stay until they expire
  // The room's key outlives the node's by far, as after a stall: only the node's death can
  // take the room out of the lobby.
  ASSERT_TRUE(redisCli.command({"SET", roomKey, record.text, "PX", "5000"}).ok());
  ASSERT_TRUE(eventually([&] { return a->nodes().size() == 1; }));
  // The node and its rooms go in the same look at the live nodes.
  EXPECT_FALSE(find(a->list(), "doomed"));
  // The name is free again once the dead node's claim has expired.
  EXPECT_TRUE(eventually([&] { return a->claim("", "doomed"); }, std::chrono::seconds(15)));
}

TEST(RedisDirectory, NewRoomsGoToTheLeastLoadedLiveNode) {
  RedisProcess redis;
  auto a = node(redis, "a"), b = node(redis, "b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->claim("", "busy"));
  a->publish(listing("busy", 5));
  ASSERT_TRUE(eventually([&] {
    for (const NodeInfo& n : b->nodes())
      if (n.id == "a" && n.players == 5) return find(b->list(), "busy").has_value();
    return false;
  }));
  EXPECT_EQ(b->placeNewRoom(), "");   // b is emptier: here
  EXPECT_EQ(a->placeNewRoom(), "b");  // a sends newcomers to b
}

TEST(RedisDirectory, PlayersSentToANodeCountThereUntilItListsThemAndNotTwice) {
  RedisProcess redis;
  auto b = node(redis, "b");
  // Node a beats slowly (it forgets who is on the way at each beat): what it knows of b's
  // load between beats is what this test is about.
  auto a = node(redis, "a", 20.0, 10.0);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(eventually([&] { return a->nodes().size() == 2; }));
  ASSERT_TRUE(a->claim("", "here"));
  a->publish(listing("here", 2));
  EXPECT_EQ(a->placeNewRoom(), "b");  // b is emptier
  for (int i = 0; i < 3; ++i) a->sending("b", "", "");
  EXPECT_EQ(a->placeNewRoom(), "");  // three on their way to b outweigh a's two
  // They arrive: b lists them, and they count once.
  ASSERT_TRUE(b->claim("", "there"));
  b->publish(listing("there", 3));
  ASSERT_TRUE(eventually([&] { return find(a->list(), "there").has_value(); }));
  EXPECT_EQ(a->placeNewRoom(), "");
  a->publish(listing("here", 4));
  EXPECT_EQ(a->placeNewRoom(), "b");  // four here, three there

  // Random joins sent to b's room count in its listing here until they arrive there, so a
  // burst of them cannot overfill it.
  a->sending("b", "", "there");
  a->sending("b", "", "there");
  EXPECT_EQ(find(a->list(), "there")->players, 5);  // three in, two on the way
  const struct {
    int listed;  // what b publishes
    const char* marker;
  } arrivals[] = {{4, "after-one"}, {5, "after-two"}};
  for (const auto& c : arrivals) {
    b->publish(listing("there", c.listed));
    // The lobby channel keeps order: once the marker is here, so is the new count.
    ASSERT_TRUE(b->claim("", c.marker));
    b->publish(listing(c.marker, 1));
    ASSERT_TRUE(eventually([&] { return find(a->list(), c.marker).has_value(); }));
    EXPECT_EQ(find(a->list(), "there")->players, 5) << c.marker;
  }
}

TEST(RedisDirectory, LosingRedisKeepsOwnRoomsRefusesNewOnesAndRegistersAgainWhenBack) {
  auto redis = std::make_unique<RedisProcess>();
  auto a = node(*redis, "a", 2.0);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->claim("", "kept"));
  a->publish(listing("kept", 2));
  redis->stop();
  ASSERT_TRUE(eventually([&] { return !a->unavailable().empty(); }));
  EXPECT_FALSE(a->claim("", "another"));
  ASSERT_TRUE(find(a->list(), "kept"));  // the running room is still this node's
  redis->start();                        // same port, empty
  ASSERT_TRUE(eventually([&] { return a->unavailable().empty(); }));
  auto b = node(*redis, "b");
  ASSERT_TRUE(b);
  EXPECT_TRUE(eventually([&] {
    auto l = find(b->list(), "kept");
    return l && l->players == 2;
  }));
  EXPECT_FALSE(b->claim("", "kept"));
  EXPECT_TRUE(eventually([&] { return a->claim("", "another"); }));
}

TEST(RedisDirectory, AnUnreachableRedisIsAClearErrorAtStart) {
  RedisDirectoryOptions o;
  o.redis.port = testing::freePort();
  o.nodeId = "x";
  o.address = "127.0.0.1:1";
  std::string error;
  EXPECT_FALSE(RedisRoomDirectory::create(o, &error));
  EXPECT_NE(error.find("cannot be used"), std::string::npos) << error;
}

TEST(RedisUrl, ParsesHostPortAndDatabaseAndNamesWhatIsWrong) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port, db;
  } cases[] = {
      {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
      {"redis://cache.local:6379/3", true, "cache.local", 6379, 3},
      {"http://127.0.0.1:6379", false, "", 0, 0},
      {"redis://127.0.0.1", false, "", 0, 0},
      {"redis://127.0.0.1:70000", false, "", 0, 0},
      {"redis://127.0.0.1:6379/16", false, "", 0, 0},
      {"redis://:6379", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    RedisAddress a;
    std::string error;
    EXPECT_EQ(parseRedisUrl(c.url, a, &error), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_NE(error.find(c.url), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.database, c.db);
  }
}

}  // namespace
}  // namespace kostka::cluster
