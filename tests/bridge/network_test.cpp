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
#include <vector>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "bridge/remote_call.h"
#include "bridge/room_fixture.h"
#include "bridge/stream_description.h"
#include "engine/log.h"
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
  int marked = 0, unmarked = 0, byOwner = 0, byMaster = 0;
  int32_t sender = -1;  // of the last marked call, as the handler saw it
  std::vector<int> credited, boarded;

  void markedCall() {
    ++marked;
    sender = Network::of(world()).callSender();
  }
  void unmarkedCall() { ++unmarked; }
  void ownerCall() { ++byOwner; }
  void masterCall() { ++byMaster; }
  void creditCall(int player) { credited.push_back(player); }
  void boardCall(bool, int view) { boarded.push_back(view); }
};

KOSTKA_REGISTER(StreamProbe) {
  t.field("liczba", &StreamProbe::liczba);
  t.method("markedCall", &StreamProbe::markedCall);
  t.method("unmarkedCall", &StreamProbe::unmarkedCall);
}

// The rows of the probe's calls, one per rule.
const RemoteCall<> markedCall{"markedCall", &StreamProbe::markedCall, CallTo::AllBuffered,
                              MaySend::AnyPlayer};
const RemoteCall<> ownerCall{"ownerCall", &StreamProbe::ownerCall, CallTo::AllBuffered,
                             MaySend::ViewOwner};
const RemoteCall<> masterCall{"masterCall", &StreamProbe::masterCall, CallTo::AllBuffered,
                              MaySend::Master};
const RemoteCall<int32_t> creditCall{"creditCall",
                                     &StreamProbe::creditCall,
                                     CallTo::ViewOwner,
                                     MaySend::AnyPlayer,
                                     {ArgumentIs::SenderNumber}};
const RemoteCall<bool, int32_t> boardCall{"boardCall",
                                          &StreamProbe::boardCall,
                                          CallTo::AllBuffered,
                                          MaySend::AnyPlayer,
                                          {ArgumentIs::Anything, ArgumentIs::SendersView}};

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

class NetworkTest : public kostka::testing::RoomFixture {
 protected:
  room::RoomClient peer;
  StreamProbe* probe = nullptr;
  int32_t view = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startRoom(
        "kostka_net",
        {{"probe",
          R"({"name": "probe", "components": [{"type": "NetworkView", "observe": ["StreamProbe"]},
                                               {"type": "StreamProbe"}]})"}},
        {{&peer, "peer"}}, nullptr, "game"));
    Network& net = Network::of(*world);
    GameObject* o = net.instantiate("probe", {}, {});
    ASSERT_TRUE(o);
    probe = o->component<StreamProbe>();
    view = o->component<NetworkView>()->viewNumber;
    ASSERT_TRUE(pump([&] { return peer.findView(view) != nullptr; }));
    log::takeRecent();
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

TEST_F(NetworkTest, ACallOnlyTheOwnerMaySendIsRefusedFromAnyoneElseAndLoggedOncePerSender) {
  Network& net = Network::of(*world);
  ASSERT_TRUE(peer.call(view, "ownerCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(peer.call(view, "ownerCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(peer.call(view, "markedCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(pump([&] { return probe->marked == 1; }));
  settle();
  EXPECT_EQ(probe->byOwner, 0) << "the peer does not own the probe";
  EXPECT_EQ(probe->sender, peer.localPlayerNumber()) << "the handler sees the stamped sender";
  EXPECT_EQ(net.callSender(), 0) << "and nobody outside the call";
  auto lines = log::takeRecent();
  EXPECT_EQ(countLines(lines, "refused the remote call 'ownerCall' from player 2"), 1u);
  EXPECT_EQ(countLines(lines, "only the owner of the object may send it"), 1u);

  // Our own call on our own object goes through, and so does the peer's once the object is its.
  ASSERT_TRUE(ownerCall.send(net, *probe->gameObject().component<NetworkView>()));
  ASSERT_TRUE(pump([&] { return probe->byOwner == 1; }));
  ASSERT_TRUE(net.client().transferOwnership(view, peer.localPlayerNumber()));
  ASSERT_TRUE(pump([&] { return peer.isMine(view); }));
  ASSERT_TRUE(peer.call(view, "ownerCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(pump([&] { return probe->byOwner == 2; }));
}

TEST_F(NetworkTest, ARoomObjectIsTheMastersToCallOnAndAMasterCallIsTheMastersAlone) {
  Network& net = Network::of(*world);
  GameObject* roomProbe = net.instantiateRoomObject("probe", {}, {});
  ASSERT_TRUE(roomProbe);
  StreamProbe* p = roomProbe->component<StreamProbe>();
  const int32_t roomView = roomProbe->component<NetworkView>()->viewNumber;
  ASSERT_TRUE(pump([&] { return peer.findView(roomView) != nullptr; }));
  ASSERT_FALSE(net.client().players().empty());
  ASSERT_TRUE(net.client().isMasterClient());

  ASSERT_TRUE(peer.call(roomView, "ownerCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(peer.call(roomView, "masterCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(peer.call(view, "masterCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(peer.call(roomView, "markedCall", room::CallTarget::OthersBuffered));
  ASSERT_TRUE(pump([&] { return p->marked == 1; }));
  settle();
  EXPECT_EQ(p->byOwner, 0);
  EXPECT_EQ(p->byMaster + probe->byMaster, 0);
  EXPECT_EQ(countLines(log::takeRecent(), "only the master client may send it"), 1u)
      << "once per call and sender, whatever the object";

  NetworkView& rv = *roomProbe->component<NetworkView>();
  ASSERT_TRUE(ownerCall.send(net, rv));
  ASSERT_TRUE(masterCall.send(net, rv));
  ASSERT_TRUE(pump([&] { return p->byOwner == 1 && p->byMaster == 1; }));
}

TEST_F(NetworkTest, AnArgumentThatMustBeTheSendersNumberOrItsOwnObjectIsChecked) {
  Network& net = Network::of(*world);
  const int32_t us = net.client().localPlayerNumber(), them = peer.localPlayerNumber();
  // Crediting somebody else, or a number of the wrong wire type, is refused.
  ASSERT_TRUE(peer.callPlayer(view, "creditCall", us, {net::Value(us)}));
  ASSERT_TRUE(peer.callPlayer(view, "creditCall", us, {net::byteValue(uint8_t(them))}));
  ASSERT_TRUE(peer.callPlayer(view, "creditCall", us, {net::Value(them)}));
  ASSERT_TRUE(pump([&] { return !probe->credited.empty(); }));
  settle();
  EXPECT_EQ(probe->credited, std::vector<int>{them});

  // Boarding with an object of ours is refused; with its own object, or one that is gone
  // here (a late joiner replays the boardings of players who have left), it is not.
  ASSERT_TRUE(peer.call(view, "boardCall", room::CallTarget::OthersBuffered,
                        {net::Value(false), net::Value(view)}));
  const int32_t theirs = peer.createObject("probe", {}, {});
  ASSERT_NE(theirs, 0);
  ASSERT_TRUE(peer.call(view, "boardCall", room::CallTarget::OthersBuffered,
                        {net::Value(false), net::Value(theirs)}));
  ASSERT_TRUE(peer.call(view, "boardCall", room::CallTarget::OthersBuffered,
                        {net::Value(true), net::Value(int32_t(987654))}));
  ASSERT_TRUE(pump([&] { return probe->boarded.size() == 2; }));
  settle();
  EXPECT_EQ(probe->boarded, (std::vector<int>{theirs, 987654}));
  const auto lines = log::takeRecent();
  EXPECT_EQ(countLines(lines, "argument 1 must be the sender's own player number"), 1u);
  EXPECT_EQ(countLines(lines, "argument 2 must be an object of the sender"), 1u);
  EXPECT_EQ(countLines(lines, "wire types"), 0u) << "logged once per call and sender";
}

}  // namespace
}  // namespace kostka::testing
