// The world's network part against a real room server on loopback, with a bare room client as
// the other peer: what a faulty or hostile peer sends must not reach the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/net/stream_description.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "platform/room/client.h"
#include "platform/room/server.h"
#include "platform/room/templates.h"

namespace kostka::testing {

// Writes an int, a text and a float; counts the calls that reach it.
class StreamProbe : public Component {
 public:
  int32_t liczba = 0;
  std::string tekst = "start";
  float ulamek = 0;
  int marked = 0, unmarked = 0;

  void markedCall() { ++marked; }
  void unmarkedCall() { ++unmarked; }
};

KOSTKA_REGISTER(StreamProbe) {
  t.field("liczba", &StreamProbe::liczba);
  t.remoteMethod("markedCall", &StreamProbe::markedCall);
  t.method("unmarkedCall", &StreamProbe::unmarkedCall);
}

KOSTKA_REGISTER_STREAM(StreamProbe) {
  s.value("liczba", &StreamProbe::liczba);
  s.value("tekst", &StreamProbe::tekst);
  s.value("ulamek", &StreamProbe::ulamek);
}

// A component whose stream gained a value later: "pozniej" is optional.
class LaterProbe : public Component {
 public:
  int32_t wczesniej = 0, pozniej = 0;
};

KOSTKA_REGISTER(LaterProbe) {
  t.field("wczesniej", &LaterProbe::wczesniej);
}

KOSTKA_REGISTER_STREAM(LaterProbe) {
  s.value("wczesniej", &LaterProbe::wczesniej);
  s.optional("pozniej", &LaterProbe::pozniej);
}

namespace {

// What the bare peer receives on the streams.
// The last stream heard of each view (the fixture's own object streams beside a test's).
struct StreamsHeard : room::RoomListener {
  std::map<int32_t, net::Array> heard;
  void streamReceived(int32_t view, const net::Array& values, const room::CallInfo&) override {
    heard[view] = values;
  }
};

size_t countLines(const std::vector<std::string>& lines, const std::string& part) {
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

class NetworkTest : public ::testing::Test {
 protected:
  std::filesystem::path content;
  std::unique_ptr<room::RoomServer> server;
  std::unique_ptr<World> world;
  room::RoomClient peer;
  StreamProbe* probe = nullptr;
  int32_t view = 0;

  void SetUp() override {
    content = std::filesystem::temp_directory_path() /
              ("kostka_net_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(content / "resources");
    std::ofstream(content / "resources" / "probe.json")
        << R"({"name": "probe", "components": [{"type": "NetworkView", "observe": ["StreamProbe"]},
                                               {"type": "StreamProbe"}]})";
    room::ServerOptions so;
    so.bindAddress = "127.0.0.1";
    so.port = 0;
    so.appVersion = "v4.2";
    std::string error;
    server = room::RoomServer::create(so, &error);
    ASSERT_TRUE(server) << error;

    world = std::make_unique<World>();
    world->resources().setRoot(content);
    Network& net = Network::of(*world);
    ASSERT_TRUE(net.client().connect(options("game")));
    ASSERT_TRUE(pump([&] { return net.client().isConnected(); }));
    net.client().createRoom("r");
    ASSERT_TRUE(pump([&] { return net.client().inRoom(); }));
    ASSERT_TRUE(peer.connect(options("peer")));
    ASSERT_TRUE(pump([&] { return peer.isConnected(); }));
    peer.joinRoom("r");
    ASSERT_TRUE(pump([&] { return peer.inRoom() && net.client().players().size() == 2; }));

    GameObject* o = net.instantiate("probe", {}, {});
    ASSERT_TRUE(o);
    probe = o->component<StreamProbe>();
    view = o->component<NetworkView>()->viewNumber;
    ASSERT_TRUE(pump([&] { return peer.findView(view) != nullptr; }));
    log::takeRecent();
  }

  void TearDown() override {
    world.reset();
    std::filesystem::remove_all(content);
  }

  room::ConnectOptions options(const std::string& name) {
    room::ConnectOptions c;
    c.port = server->port();
    c.appVersion = "v4.2";
    c.playerName = name;
    return c;
  }

  // Steps the server, the world and the peer until `done` holds (bounded).
  bool pump(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      server->step(0);
      world->step(1.0f / 60.0f);
      peer.service();
      peer.flush();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs a few more rounds so that what is in flight arrives.
  void settle() {
    int rounds = 0;
    pump([&] { return ++rounds > 30; });
  }
};

TEST_F(NetworkTest, AStreamValueOfTheWrongTypeDropsTheRestOfThatTickLoggedOnce) {
  Network& net = Network::of(*world);
  ASSERT_TRUE(net.client().transferOwnership(view, peer.localPlayerNumber()));
  ASSERT_TRUE(pump([&] { return peer.isMine(view); }));

  // The text is sent as a float: the int before it is read, nothing after it.
  ASSERT_TRUE(peer.sendStream(view, {net::Value(int32_t(7)), net::Value(1.5f), net::Value(2.5f)}));
  ASSERT_TRUE(pump([&] { return probe->liczba == 7; }));
  settle();
  EXPECT_EQ(probe->tekst, "start");
  EXPECT_EQ(probe->ulamek, 0.0f);
  ASSERT_TRUE(peer.sendStream(view, {net::Value(int32_t(8)), net::Value(1.5f), net::Value(2.5f)}));
  ASSERT_TRUE(pump([&] { return probe->liczba == 8; }));
  settle();
  const auto lines = log::takeRecent();
  EXPECT_EQ(countLines(lines, "'tekst' is not a"), 1u) << "the same fault is logged once";

  // A stream of the described types is read whole again.
  ASSERT_TRUE(peer.sendStream(
      view, {net::Value(int32_t(9)), net::Value(std::string("ok")), net::Value(3.5f)}));
  ASSERT_TRUE(pump([&] { return probe->liczba == 9; }));
  EXPECT_EQ(probe->tekst, "ok");
  EXPECT_EQ(probe->ulamek, 3.5f);

  // A short stream stops at its end, having read what it has.
  ASSERT_TRUE(peer.sendStream(view, {net::Value(int32_t(10))}));
  ASSERT_TRUE(pump([&] { return probe->liczba == 10; }));
  EXPECT_EQ(probe->tekst, "ok");
}

TEST_F(NetworkTest, AValueAddedLaterGoesAfterEveryOlderValueAndMayBeMissing) {
  std::ofstream(content / "resources" / "pozniej.json") << R"({"name": "pozniej", "components": [
              {"type": "NetworkView", "observe": ["LaterProbe", "StreamProbe"]},
              {"type": "LaterProbe"}, {"type": "StreamProbe"}]})";
  Network& net = Network::of(*world);
  StreamsHeard heard;
  peer.setListener(&heard);
  GameObject* o = net.instantiate("pozniej", {}, {});
  ASSERT_TRUE(o);
  const int32_t v = o->component<NetworkView>()->viewNumber;
  LaterProbe& later = *o->component<LaterProbe>();
  StreamProbe& older = *o->component<StreamProbe>();
  later.wczesniej = 1;
  later.pozniej = 5;
  older.liczba = 2;
  ASSERT_TRUE(pump([&] {
    auto it = heard.heard.find(v);
    return it != heard.heard.end() && it->second.size() == 5 &&
           it->second[0] == net::Value(int32_t(1));
  }));
  // The writer: the first component's older value, the second's, then the later one.
  const net::Array& w = heard.heard.at(v);
  EXPECT_EQ(w[1], net::Value(int32_t(2)));
  EXPECT_EQ(w[2], net::Value(std::string("start")));
  EXPECT_EQ(w[3], net::Value(0.0f));
  EXPECT_EQ(w[4], net::Value(int32_t(5)));

  // The reader: a writer from before the later value sends without it, and all else is read,
  // quietly; one that has it sends it at the end.
  ASSERT_TRUE(net.client().transferOwnership(v, peer.localPlayerNumber()));
  ASSERT_TRUE(pump([&] { return peer.isMine(v); }));
  log::takeRecent();
  ASSERT_TRUE(peer.sendStream(v, {net::Value(int32_t(11)), net::Value(int32_t(12)),
                                  net::Value(std::string("stary")), net::Value(1.5f)}));
  ASSERT_TRUE(pump([&] { return later.wczesniej == 11; }));
  EXPECT_EQ(older.liczba, 12);
  EXPECT_EQ(older.tekst, "stary");
  EXPECT_EQ(older.ulamek, 1.5f);
  EXPECT_EQ(later.pozniej, 5);
  EXPECT_EQ(countLines(log::takeRecent(), "network: stream"), 0u);
  ASSERT_TRUE(peer.sendStream(
      v, {net::Value(int32_t(21)), net::Value(int32_t(22)), net::Value(std::string("nowy")),
          net::Value(2.5f), net::Value(int32_t(7))}));
  ASSERT_TRUE(pump([&] { return later.wczesniej == 21; }));
  EXPECT_EQ(later.pozniej, 7);
  EXPECT_EQ(older.tekst, "nowy");
  peer.setListener(nullptr);
}

TEST_F(NetworkTest, ARemoteCallToAnUnmarkedMethodIsRefusedAndLoggedOnce) {
  ASSERT_TRUE(peer.call(view, "unmarkedCall", room::CallTarget::Others));
  ASSERT_TRUE(peer.call(view, "unmarkedCall", room::CallTarget::Others));
  ASSERT_TRUE(peer.call(view, "markedCall", room::CallTarget::Others));
  ASSERT_TRUE(pump([&] { return probe->marked == 1; }));
  settle();
  EXPECT_EQ(probe->unmarked, 0);
  const auto lines = log::takeRecent();
  EXPECT_EQ(countLines(lines, "refused the remote call 'unmarkedCall'"), 1u);
  EXPECT_EQ(countLines(lines, "call 'markedCall'"), 0u);

  // Names that no component has, and engine methods reachable by name, are refused alike.
  ASSERT_TRUE(peer.call(view, "setActive", room::CallTarget::Others, {net::Value(false)}));
  ASSERT_TRUE(peer.call(view, "liczba", room::CallTarget::Others));
  settle();
  EXPECT_TRUE(probe->gameObject().activeSelf());
  EXPECT_EQ(countLines(log::takeRecent(), "refused the remote call"), 2u);
}

// With the game's list of templates for the wire set, a client builds only those, whatever a
// server lets through.
TEST_F(NetworkTest, OnlyTemplatesForTheWireAreBuiltFromIt) {
  std::ofstream(content / "resources" / "level.json") << R"({"name": "level"})";
  room::setWireTemplates({{"probe", 0}});
  const int32_t level = peer.createObject("level", {}, {});
  const int32_t other = peer.createObject("probe", {}, {});
  Network& net = Network::of(*world);
  const bool built = pump([&] { return net.findView(other) != nullptr; });
  room::setWireTemplates({});
  ASSERT_TRUE(built);
  EXPECT_EQ(net.findView(level), nullptr);
  EXPECT_EQ(world->find("level"), nullptr);
  EXPECT_EQ(countLines(log::takeRecent(), "'level' is no template for the wire"), 1u);
}

}  // namespace
}  // namespace kostka::testing
