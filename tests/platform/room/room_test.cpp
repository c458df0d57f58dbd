// The room service end to end: a real server on loopback and several clients.
#include <cstdlib>

#include "platform/net/http_get.h"
#include "room_test_util.h"

namespace kostka::room::testing {
namespace {

using net::Array;
using net::Table;
using net::Value;

// Builds a room whose mode "m" and float "c" are named for the lobby, while "hidden" is set but
// left out of that list. The matchmaking tests filter on "m" alone, and the lobby test relies on
// "hidden" staying away from watchers, so changing either list changes what those tests prove.
RoomOptions modeRoom(const std::string& mode, int32_t maxPlayers = 8) {
  RoomOptions o;
  o.maxPlayers = maxPlayers;
  o.properties.emplace("m", mode);
  o.properties.emplace("c", 0.0f);
  o.properties.emplace("hidden", int32_t(1));
  o.lobbyProperties = {"m", "c"};
  return o;
}

TEST_F(RoomTest, ConnectionStatesAndVersionCheck) {
  clients.push_back(std::make_unique<Recorder>());
  Recorder& a = *clients.back();
  // The names are read at points where no pump has run since the last request, so "Connecting"
  // here and "Disconnecting" below are states the client takes on by itself. The states after them
  // need the server's answer and are therefore waited for.
  EXPECT_STREQ(a.client.connectionStateName(), "Disconnected");
  ASSERT_TRUE(a.client.connect(options("ala")));
  EXPECT_STREQ(a.client.connectionStateName(), "Connecting");
  ASSERT_TRUE(pump([&] { return a.has("connected"); }));
  EXPECT_STREQ(a.client.connectionStateName(), "Connected");
  EXPECT_EQ(a.client.playerName(), "ala");

  // The recorders are held by pointer, so the reference a stays valid when this push makes the
  // vector grow.
  clients.push_back(std::make_unique<Recorder>());
  Recorder& old = *clients.back();
  ASSERT_TRUE(old.client.connect(options("ola", "v4.1")));
  ASSERT_TRUE(pump([&] { return old.has("connection failed"); }));
  // The refusal has to name both versions, the server's and the client's own, so that a player can
  // tell which side is out of date.
  EXPECT_NE(old.failure.find("'v4.2'"), std::string::npos) << old.failure;
  EXPECT_NE(old.failure.find("'v4.1'"), std::string::npos) << old.failure;
  EXPECT_FALSE(old.has("connected"));
  EXPECT_STREQ(old.client.connectionStateName(), "Disconnected");

  a.client.disconnect();
  EXPECT_STREQ(a.client.connectionStateName(), "Disconnecting");
  ASSERT_TRUE(pump([&] { return a.has("disconnected"); }));
  EXPECT_STREQ(a.client.connectionStateName(), "Disconnected");
}

TEST_F(RoomTest, NoServerIsAConnectionFailure) {
  uint16_t unused = 0;
  {
    net::HostConfig cfg;
    cfg.bindAddress = "127.0.0.1";
    unused = net::Host::create(cfg)->port();  // free again once this host is gone
  }
  clients.push_back(std::make_unique<Recorder>());
  Recorder& a = *clients.back();
  ConnectOptions o = options("ala");
  o.port = unused;
  o.timeoutMs = 300;
  ASSERT_TRUE(a.client.connect(o));
  // A connect() that returned true only means the attempt has begun. That nobody listens on the
  // port shows later, as an event, and only while the client is being pumped.
  ASSERT_TRUE(pump([&] { return a.has("connection failed"); }, 10));
  EXPECT_STREQ(a.client.connectionStateName(), "Disconnected");
  EXPECT_NE(a.failure.find("cannot reach"), std::string::npos) << a.failure;
}

// An attempt's limit runs on its own clock, here one the test moves: however long the
// transport would go on trying (30 s here), the attempt fails once that clock has run out, and
// an answered one is never cut short.
TEST_F(RoomTest, AnAttemptWithoutAnswerFailsWhenItsClockRunsOut) {
  uint16_t unused = 0;
  {
    net::HostConfig cfg;
    cfg.bindAddress = "127.0.0.1";
    unused = net::Host::create(cfg)->port();
  }
  // The attempt starts at 50 with a limit of 2, so it may run until this clock reads 52. The
  // lambda below captures the variable by reference, which is how the additions reach the client.
  double clock = 50;
  clients.push_back(std::make_unique<Recorder>());
  Recorder& a = *clients.back();
  ConnectOptions o = options("ala");
  o.port = unused;
  o.timeoutMs = 30000;
  o.attempt = {2.0, [&] { return clock; }};
  ASSERT_TRUE(a.client.connect(o));
  // Now 51.9, a tenth short of the limit: real time passes in the pump but the attempt must still
  // be open.
  clock += 1.9;
  EXPECT_FALSE(pump([&] { return a.has("connection failed"); }, 0.3));
  EXPECT_STREQ(a.client.connectionStateName(), "Connecting");
  // Now 52, so the whole limit is used up and the failure must come promptly, long before the
  // transport's own 30 s.
  clock += 0.1;
  ASSERT_TRUE(pump([&] { return a.has("connection failed"); }, 1));
  EXPECT_NE(a.failure.find("cannot reach the room service at 127.0.0.1:"), std::string::npos)
      << a.failure;

  // A service that answers: the limit is over for that connection.
  clients.push_back(std::make_unique<Recorder>());
  Recorder& b = *clients.back();
  // The options are used again with the same limit and clock; the port is the only difference, so
  // only the server's answer can explain why this attempt does not expire.
  o.port = server->port();
  ASSERT_TRUE(b.client.connect(o));
  ASSERT_TRUE(pump([&] { return b.client.isConnected(); }));
  // Five times the limit of 2 passes after the answer. A limit that was still armed would end the
  // connection during the next pump.
  clock += 10;
  EXPECT_FALSE(pump([&] { return b.has("connection failed") || b.has("disconnected"); }, 0.3));
  EXPECT_TRUE(b.client.isConnected());
}

TEST_F(RoomTest, LobbyListsRoomsWithTheirListedPropertiesOnly) {
  Recorder& host = joined("host", "room1", modeRoom("0"));
  (void)host;
  Recorder& watcher = connect("watcher");
  ASSERT_TRUE(watcher.client.joinLobby());
  // Being in the lobby and having the list are waited for together, because the next line reads
  // element 0 and needs it to exist.
  ASSERT_TRUE(pump([&] { return watcher.client.inLobby() && watcher.client.roomCount() == 1; }));
  const RoomInfo& r = watcher.client.roomList()[0];
  EXPECT_EQ(r.name, "room1");
  EXPECT_EQ(r.playerCount, 1);
  EXPECT_EQ(r.maxPlayers, 8);
  Table expected;
  expected.emplace("m", "0");
  expected.emplace("c", 0.0f);
  // The whole tables are compared, so a property too many fails the test just as a missing or
  // wrongly typed one does.
  EXPECT_EQ(Value(r.properties), Value(expected));  // "hidden" is not listed

  // The list is pushed again when a room changes.
  joined("second", "room1");
  // The list is asked for again on each pass instead of going through r, so the check does not
  // depend on whether an update replaces the entries.
  ASSERT_TRUE(pump([&] { return watcher.client.roomList()[0].playerCount == 2; }));
}

TEST_F(RoomTest, MatchmakingJoinsTheFirstRoomOfTheModeWithAFreePlace) {
  Recorder& a = joined("a", "full0", modeRoom("0", 2));
  joined("b", "full0");
  joined("c", "other1", modeRoom("1"));
  joined("d", "free0", modeRoom("0"));
  (void)a;
  Table mode0;
  mode0.emplace("m", "0");
  Recorder& e = connect("e");
  // Of the three rooms, full0 has the mode but 2 of 2 places taken, and other1 has a place but the
  // wrong mode. Only free0 fits, so e must land there and room42 must not be created.
  ASSERT_TRUE(e.client.joinRandomOrCreateRoom(mode0, "room42", modeRoom("0")));
  ASSERT_TRUE(pump([&] { return e.client.inRoom(); }));
  EXPECT_EQ(e.client.roomName(), "free0");

  Table mode2;
  mode2.emplace("m", "2");
  Recorder& f = connect("f");
  // No room has mode "2" yet. Plain random joining reports that as NoMatch, whereas the call
  // below, with the same filter, turns it into a new room.
  ASSERT_TRUE(f.client.joinRandomRoom(mode2));
  ASSERT_TRUE(pump([&] { return f.joinError != JoinError::None; }));
  EXPECT_EQ(f.joinError, JoinError::NoMatch);
  ASSERT_TRUE(f.client.joinRandomOrCreateRoom(mode2, "room7", modeRoom("2")));
  ASSERT_TRUE(pump([&] { return f.client.inRoom(); }));
  EXPECT_EQ(f.client.roomName(), "room7");
  EXPECT_EQ(f.client.roomProperties().at("m"), Value("2"));
  // The value went to the server and back, and must still be a float, not a double or an integer.
  EXPECT_TRUE(f.client.roomProperties().at("c").is<float>());
  EXPECT_TRUE(f.client.isMasterClient());
}

TEST_F(RoomTest, JoinFailuresSayWhy) {
  Recorder& a = joined("a", "pair", modeRoom("0", 2));
  joined("b", "pair");
  joined("c", "open");

  struct Case {
    const char* what;
    // The returned bool only says that the request went out. The server's refusal arrives later
    // through joinError.
    std::function<bool(RoomClient&)> ask;
    JoinError expected;
  };
  const std::vector<Case> cases = {
      {"full", [](RoomClient& c) { return c.joinRoom("pair"); }, JoinError::Full},
      {"missing", [](RoomClient& c) { return c.joinRoom("nowhere"); }, JoinError::Missing},
      {"name taken", [](RoomClient& c) { return c.createRoom("open"); }, JoinError::NameTaken},
  };
  for (const Case& k : cases) {
    // Each case gets a new client, whose joinError starts as None; a reused one would satisfy the
    // wait below with the previous case's error.
    Recorder& x = connect(std::string("x-") + k.what);
    ASSERT_TRUE(k.ask(x.client)) << k.what;
    ASSERT_TRUE(pump([&] { return x.joinError != JoinError::None; })) << k.what;
    EXPECT_EQ(x.joinError, k.expected) << k.what;
    EXPECT_FALSE(x.client.inRoom()) << k.what;
    // A refused join costs the player nothing but the room: the connection stays up and another
    // room can be asked for.
    EXPECT_TRUE(x.client.isConnected()) << k.what;
  }
  // Closed: b leaves, so there is a free place, but the room is closed.
  ASSERT_TRUE(a.client.setRoomOpen(false));
  // Recorders stand in the order they connected, so index 1 is b.
  clients[1]->client.leaveRoom();
  // Until b's place is really free the answer to y could be Full, which would hide whether the
  // closed flag is looked at.
  ASSERT_TRUE(pump([&] { return a.client.players().size() == 1; }));
  Recorder& y = connect("y");
  y.client.joinRoom("pair");
  ASSERT_TRUE(pump([&] { return y.joinError != JoinError::None; }));
  EXPECT_EQ(y.joinError, JoinError::Closed);
}

TEST_F(RoomTest, PropertiesReachEveryClientWithTheirTypes) {
  Recorder& a = joined("a", "r", modeRoom("0"));
  Recorder& b = joined("b", "r");
  Table scores;
  scores.emplace("red", int32_t(0));
  scores.emplace("blue", int32_t(0));
  scores.emplace("dlaKogoPkt", int32_t(-1));
  scores.emplace("koniecGry", false);
  scores.emplace("st", 12.25);
  // The table mixes int32, bool and double on purpose: the comparisons below are by type as well
  // as by value.
  ASSERT_TRUE(a.client.setRoomProperties(scores));
  EXPECT_EQ(a.client.roomProperties().at("red"), Value(int32_t(0)));  // at once, locally
  // The sender gets the notice too, so both counts are 1. This makes the count at the end of the
  // test comparable.
  ASSERT_TRUE(pump([&] { return b.count("room props") == 1 && a.count("room props") == 1; }));
  EXPECT_EQ(b.client.roomProperties().at("st"), Value(12.25));
  // "m" was not in the update and is still there: setting properties merges into the room's table
  // and does not replace it.
  EXPECT_EQ(b.client.roomProperties().at("m"), Value("0"));
  EXPECT_EQ(b.client.roomProperties().at("dlaKogoPkt"), Value(int32_t(-1)));

  Table team;
  team.emplace("kolorFlagi", int32_t(1));
  b.client.setPlayerProperties(team);
  // b was the second to join and so is player 2, the number used for its notices and for
  // findPlayer.
  ASSERT_TRUE(pump([&] { return a.count("player props 2") == 1; }));
  EXPECT_EQ(a.client.findPlayer(2)->properties.at("kolorFlagi"), Value(int32_t(1)));

  // With expected values the update only lands when they still hold.
  Table stale, change;
  stale.emplace("red", int32_t(5));
  change.emplace("red", int32_t(6));
  // "red" is 0 while the expected value says 5, so the server refuses and b hears of it. With 0
  // expected, the same change to 6 goes through below.
  b.client.setRoomProperties(change, &stale);
  ASSERT_TRUE(pump([&] { return b.has("failed setRoomProperties"); }));
  Table current;
  current.emplace("red", int32_t(0));
  b.client.setRoomProperties(change, &current);
  ASSERT_TRUE(pump([&] { return a.client.roomProperties().at("red") == Value(int32_t(6)); }));
  // One notice for the scores and one for the change to 6. Had the refused update been passed on,
  // there would be three.
  EXPECT_EQ(a.count("room props"), 2u);  // the refused update never came
}

// Three vehicles boarded, then one left: a late joiner replays the four calls in order.
TEST_F(RoomTest, BufferedCallsReplayInOrderToALateJoiner) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  std::vector<int32_t> cars;
  for (int i = 0; i < 3; ++i)
    cars.push_back(a.client.createRoomObject("car", Vec3{float(i), 0, 0}, Quat::identity()));
  const int32_t character = b.client.createObject("glownaPostac-Multiplayer", {}, {});
  // Creations are logged for other players' objects only: b sees the three cars, a sees the one
  // character.
  ASSERT_TRUE(pump([&] { return b.count("created") == 3 && a.count("created") == 1; }));
  for (int32_t car : cars)
    b.client.call(car, "allowIn", CallTarget::AllBuffered, Array{Value(false), Value(character)});
  // A second "allowIn" on the same car. The buffer has to keep both calls, since a joiner who got
  // only one of them would miss a boarding or a leaving.
  b.client.call(cars[2], "allowIn", CallTarget::AllBuffered, Array{Value(true), Value(character)});
  b.client.call(cars[0], "hpMaszyna", CallTarget::Others, Array{Value(uint8_t(1))});  // not kept
  // a gets the four buffered calls and the one to Others, 5 in all. b gets its own AllBuffered
  // calls back but not its call to Others, hence 4.
  ASSERT_TRUE(pump([&] { return a.count("call") == 5 && b.count("call") == 4; }));

  Recorder& late = joined("late", "r");
  // Four and not five: the "hpMaszyna" call reached those present and was not stored.
  ASSERT_TRUE(pump([&] { return late.count("call") == 4; }));
  ASSERT_TRUE(drain({&a, &b}));
  std::vector<std::string> calls;
  for (const std::string& l : late.log)
    if (l.rfind("call", 0) == 0) calls.push_back(l);
  const std::vector<std::string> expected = {
      fmt::format("call {} allowIn [false, {}] from 2", cars[0], character),
      fmt::format("call {} allowIn [false, {}] from 2", cars[1], character),
      fmt::format("call {} allowIn [false, {}] from 2", cars[2], character),
      fmt::format("call {} allowIn [true, {}] from 2", cars[2], character),
  };
  EXPECT_EQ(calls, expected);
  // The objects came before the calls.
  EXPECT_EQ(late.count("created"), 4u);
  // Positions in the log are compared. If the creation line were missing, find would return end(),
  // which is not less than the call's position, so that fails too.
  EXPECT_LT(std::find(late.log.begin(), late.log.end(), fmt::format("created {} car", cars[2])),
            std::find(late.log.begin(), late.log.end(), expected[0]));

  // A destroyed object's buffered calls are gone for the next joiner.
  ASSERT_TRUE(a.client.destroyObject(cars[2]));
  ASSERT_TRUE(pump([&] { return late.has(fmt::format("destroyed {}", cars[2])); }));
  Recorder& later = joined("later", "r");
  ASSERT_TRUE(drain({&a, &b}));
  // Of the four stored calls two were for cars[2] and went with it, leaving one each for cars[0]
  // and cars[1].
  EXPECT_EQ(later.count("call"), 2u);
  EXPECT_FALSE(later.has(fmt::format("created {} car", cars[2])));
}

TEST_F(RoomTest, CallsReachTheirTargetsOnly) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  Recorder& c = joined("c", "r");
  const int32_t view = b.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_TRUE(pump([&] { return a.count("created") == 1 && c.count("created") == 1; }));

  ASSERT_TRUE(a.client.callPlayer(view, "graczDostalOdInnegoGracza", 2, Array{Value(int32_t(1))}));
  ASSERT_TRUE(pump([&] { return b.count("call") == 1; }));
  // c calls on an object of b's, but the target decides who gets it: the master, which is a as the
  // first player in the room.
  ASSERT_TRUE(
      c.client.call(view, "zniszczColl", CallTarget::MasterClient, Array{Value(int32_t(3))}));
  ASSERT_TRUE(pump([&] { return a.count("call") == 1; }));
  ASSERT_TRUE(a.client.call(view, "atakowany", CallTarget::All));
  // a has the master's call and its own call to all, b has the direct one and the one to all, and
  // c has just the one to all: a call to the master is not echoed to its sender.
  ASSERT_TRUE(
      pump([&] { return a.count("call") == 2 && b.count("call") == 2 && c.count("call") == 1; }));
  ASSERT_TRUE(drain({&a, &c}));
  // The call to all is expected third from the end because two more lines follow it in b's log by
  // now. Anything that adds or removes log lines after that call shifts this index.
  EXPECT_EQ(b.log[b.log.size() - 3], fmt::format("call {} atakowany [] from 1", view));
  EXPECT_TRUE(b.has(fmt::format("call {} graczDostalOdInnegoGracza [1] from 1", view)));
  EXPECT_TRUE(a.has(fmt::format("call {} zniszczColl [3] from 3", view)));
  EXPECT_EQ(c.count("call"), 1u);  // only the call to all
  EXPECT_EQ(a.count("call"), 2u);  // its own call to all, and the one to the master
}

TEST_F(RoomTest, OwnershipTakeoverRequestAndFixed) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  // Created without a mode, and the transfer below succeeds without asking, so this also fixes
  // Takeover as the default.
  const int32_t mob = a.client.createObject("enemy 1_bot", {}, {});
  const int32_t asked = a.client.createObject("car", {}, {}, 0, {}, OwnershipMode::Request);
  const int32_t fixed = a.client.createObject("flaga", {}, {}, 0, {}, OwnershipMode::Fixed);
  ASSERT_TRUE(pump([&] { return b.count("created") == 3; }));

  // Takeover: no asking; the old owner's streams stop counting at once.
  ASSERT_TRUE(b.client.transferOwnership(mob, 2));
  // Checked before any pump: the taker counts as owner at once, without waiting for the server.
  EXPECT_TRUE(b.client.isMine(mob));
  ASSERT_TRUE(pump([&] { return a.has(fmt::format("owner {} 1->2", mob)); }));
  EXPECT_FALSE(a.client.isMine(mob));
  // The former owner's client refuses the stream itself, so the single stream a receives
  // afterwards can only be b's.
  EXPECT_FALSE(a.client.sendStream(mob, Array{Value(int32_t(1))}));
  ASSERT_TRUE(b.client.sendStream(mob, Array{Value(int32_t(2))}));
  ASSERT_TRUE(pump([&] { return a.streams.size() == 1; }));

  // Request: the owner is asked and hands it on.
  EXPECT_FALSE(b.client.transferOwnership(asked, 2));
  // Asking changes nothing by itself. The owner gets an event and the object moves only when a
  // calls transferOwnership in answer.
  ASSERT_TRUE(b.client.requestOwnership(asked));
  ASSERT_TRUE(pump([&] { return a.has(fmt::format("request {} by 2", asked)); }));
  ASSERT_TRUE(a.client.transferOwnership(asked, 2));
  ASSERT_TRUE(pump([&] { return b.client.isMine(asked); }));

  // Fixed: only the owner hands it on.
  EXPECT_FALSE(b.client.transferOwnership(fixed, 2));
  ASSERT_TRUE(a.client.transferOwnership(fixed, 2));
  ASSERT_TRUE(pump([&] { return b.client.isMine(fixed); }));
  // Having created the object gives a no lasting right to it: after handing it on, a is refused
  // like any other player.
  EXPECT_FALSE(a.client.transferOwnership(fixed, 1));
}

TEST_F(RoomTest, LeavingPlayersObjectsGoRoomObjectsStayMasterMoves) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  Recorder& c = joined("c", "r");
  // Three kinds of object for the same departure: one a created for itself, one belonging to the
  // room, and one c created that a takes over.
  const int32_t character = a.client.createObject("glownaPostac-Multiplayer", {}, {});
  const int32_t mob = a.client.createRoomObject("enemy 1_bot", {}, {});
  const int32_t car = c.client.createObject("car", {}, {});
  ASSERT_TRUE(pump([&] { return b.count("created") == 3 && c.count("created") == 2; }));
  ASSERT_TRUE(a.client.transferOwnership(car, 1));  // takes c's car
  // The takeover must have reached c before a leaves; otherwise ownerOf(car) being 3 at the end
  // could just mean that it never changed hands.
  ASSERT_TRUE(pump([&] { return c.has(fmt::format("owner {} 3->1", car)); }));
  EXPECT_TRUE(a.client.isMasterClient());
  EXPECT_TRUE(a.client.isMine(mob));

  a.client.leaveRoom();
  ASSERT_TRUE(
      pump([&] { return a.has("left") && b.has("player left 1") && c.has("player left 1"); }));
  for (Recorder* r : {&b, &c}) {
    // What decides is who created an object, not who holds it: the character goes with a, while
    // the car a was holding survives.
    EXPECT_TRUE(r->has(fmt::format("destroyed {}", character)));
    EXPECT_FALSE(r->has(fmt::format("destroyed {}", mob)));
    EXPECT_NE(r->client.findView(mob), nullptr);
    EXPECT_EQ(r->client.findView(character), nullptr);
    EXPECT_TRUE(r->has("master 2"));
    EXPECT_EQ(r->client.masterClientNumber(), 2);
    EXPECT_EQ(r->client.ownerOf(car), 3);  // back to its creator
  }
  EXPECT_TRUE(b.client.isMasterClient());
  EXPECT_TRUE(b.client.isMine(mob));  // the new master steers the room's objects
  EXPECT_FALSE(c.client.isMine(mob));
  EXPECT_FALSE(a.client.inRoom());
  // The leaver forgets the room's objects as well, although the mob lives on for the others.
  EXPECT_EQ(a.client.findView(mob), nullptr);
}

TEST_F(RoomTest, StreamsArriveInOrderFromTheOwnerOnly) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  Recorder& c = joined("c", "r");
  const int32_t view = a.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_TRUE(pump([&] { return b.count("created") == 1 && c.count("created") == 1; }));
  // The receivers are checked for order and for the last value, not for all 40, since a stream
  // update may be lost or overtaken on the way.
  for (int32_t i = 0; i < 40; ++i) {
    ASSERT_TRUE(a.client.sendStream(
        view, Array{Value(i), Value("nick"), Value(uint8_t(i)), Value(Vec3{float(i), 0, 0})}));
    // b is not the owner and is refused. The value -1 is chosen to show up: the order check starts
    // at -1 and wants more, so a leaked one would fail it.
    EXPECT_FALSE(b.client.sendStream(view, Array{Value(int32_t(-1))}));
    pump([] { return true; });
  }
  ASSERT_TRUE(pump([&] {
    return !b.streams.empty() && b.streams.back().second[0] == Value(int32_t(39)) &&
           !c.streams.empty() && c.streams.back().second[0] == Value(int32_t(39));
  }));
  for (Recorder* r : {&b, &c}) {
    int32_t last = -1;
    for (auto& [v, values] : r->streams) {
      EXPECT_EQ(v, view);
      // The type is asserted before the pointer from as() is dereferenced below.
      ASSERT_TRUE(values[0].is<int32_t>());
      EXPECT_GT(*values[0].as<int32_t>(), last);  // never out of order
      last = *values[0].as<int32_t>();
      EXPECT_TRUE(values[2].is<uint8_t>());
    }
  }
  EXPECT_TRUE(a.streams.empty());  // not echoed to the sender
}

TEST_F(RoomTest, TheClockFollowsTheServer) {
  double serverClock = 500, clientClock = 20;
  // The fixture's own server has to go first, as the clock is handed over in the options a server
  // is started with.
  server.reset();
  ServerOptions o;
  o.clock = [&] { return serverClock; };
  startServer(o);
  clients.push_back(std::make_unique<Recorder>());
  Recorder& a = *clients.back();
  ConnectOptions c = options("a");
  c.clock = [&] { return clientClock; };
  ASSERT_TRUE(a.client.connect(c));
  EXPECT_EQ(a.client.time(), 0.0);  // not synchronized yet
  // Zero stands for "not synchronized", so the wait is for any other value. The client gets it
  // from an exchange with the server, which needs pumping.
  ASSERT_TRUE(pump([&] { return a.client.time() != 0.0; }));
  // Both clocks stand still: the round trip takes no time, so the client knows the server's
  // clock exactly, and keeps it as both go on.
  EXPECT_DOUBLE_EQ(a.client.time(), server->time());
  clientClock += 2.5;
  serverClock += 2.5;
  EXPECT_DOUBLE_EQ(a.client.time(), server->time());
  // The server's clock runs ahead; the client's next probes follow it.
  serverClock += 8;
  // The server moved 8 and the client 5, so the client is now 3 behind. It cannot know before its
  // next probe, which is why the times differ here and agree only after pumping.
  clientClock += 5;
  EXPECT_NE(a.client.time(), server->time());
  ASSERT_TRUE(pump([&] { return std::abs(a.client.time() - server->time()) < 1e-9; }));
}

TEST_F(RoomTest, AVanishedClientTimesOut) {
  server.reset();
  ServerOptions o;
  o.peerTimeoutMs = 400;
  startServer(o);
  Recorder& a = joined("a", "r");
  // A bare peer speaks the protocol by hand, because this test needs a connection that can vanish
  // without the goodbye a RoomClient would send.
  RawPeer ghost(server->port());
  pumps.push_back([&] { ghost.service(); });
  ASSERT_TRUE(pump([&] { return ghost.connected(); }));
  ghost.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2", "ghost"));
  ghost.send(wire::make(Msg::JoinRoom, "r", Value()));
  ASSERT_TRUE(pump([&] { return a.has("entered 2"); }));
  ghost.host->reset(ghost.peer);  // gone without a word, as after a crash
  // Only the 400 ms of silence can tell the server. The wait is much longer than that so a slow
  // machine does not fail the test.
  ASSERT_TRUE(pump([&] { return a.has("player left 2"); }, 10));
  EXPECT_EQ(a.client.players().size(), 1u);
}

TEST_F(RoomTest, AConnectionWithoutAHandshakeIsDropped) {
  server.reset();
  ServerOptions o;
  o.helloTimeout = 0.2;
  startServer(o);
  RawPeer silent(server->port());
  pumps.push_back([&] { silent.service(); });
  ASSERT_TRUE(pump([&] { return silent.connected(); }));
  // Both ends are checked: the peer sees the connection close, and the server no longer counts it
  // among its peers.
  ASSERT_TRUE(pump([&] { return !silent.connected() && server->stats().peers == 0; }, 10));
}

TEST_F(RoomTest, HostilePacketsAreDroppedWithoutHarm) {
  Recorder& a = joined("a", "r");
  Recorder& b = joined("b", "r");
  Recorder& other = joined("other", "elsewhere");
  const int32_t character = a.client.createObject("glownaPostac-Multiplayer", {}, {});
  ASSERT_TRUE(pump([&] { return b.count("created") == 1; }));
  // b's log is marked before the intruder appears, a's only after it has joined. That is why
  // "entered 3" is expected in b's part and not in a's.
  const size_t bLog = b.log.size(), otherLog = other.log.size();

  RawPeer evil(server->port());
  pumps.push_back([&] { evil.service(); });
  ASSERT_TRUE(pump([&] { return evil.connected(); }));
  const uint64_t dropped = server->stats().dropped;
  // Before the handshake, garbage and messages out of turn.
  evil.send({0xc1, 0xff, 0x00});
  evil.send(wire::make(Msg::JoinRoom, "r", Value()));
  evil.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2", "evil"));
  ASSERT_TRUE(pump([&] { return evil.count(Msg::Welcome) == 1; }));
  // Room messages from outside the room.
  evil.send(wire::make(Msg::SetRoomProps, one("red", Value(int32_t(99))), Value()));
  evil.send(wire::make(Msg::DestroyObject, character));
  // Inside the room: other players' objects, numbers and malformed fields.
  evil.send(wire::make(Msg::JoinRoom, "r", Value()));
  ASSERT_TRUE(pump([&] { return evil.count(Msg::Joined) == 1; }));
  const size_t aBefore = a.log.size();
  evil.send(wire::make(Msg::DestroyObject, character));
  evil.send(wire::make(Msg::TransferOwnership, character, int32_t(1)));
  // Object numbers carry their creator's: 100001 lies in player 1's range while this peer is
  // player 3, so it may not use it.
  evil.send(wire::make(Msg::CreateObject, int32_t(100001), "x", Vec3{}, Quat{}, Value(uint8_t(0)),
                       Array{}, false, Value(uint8_t(1))));
  // From here the number is in the peer's own range, so only the name can be the reason to drop
  // it; in the next message only the integer in place of a position can.
  evil.send(wire::make(Msg::CreateObject, int32_t(300001), "../../etc/passwd", Vec3{}, Quat{},
                       Value(uint8_t(0)), Array{}, false, Value(uint8_t(1))));
  evil.send(wire::make(Msg::CreateObject, int32_t(300001), "x", int32_t(1), Quat{},
                       Value(uint8_t(0)), Array{}, false, Value(uint8_t(1))));
  evil.send(
      wire::make(Msg::Call, int32_t(424242), "allowIn", Value(uint8_t(2)), int32_t(0), Array{}));
  evil.send(wire::make(Msg::Call, character, "allowIn", Value(uint8_t(9)), int32_t(0), Array{}));
  evil.send(wire::make(Msg::Call, character, std::string(500, 'x'), Value(uint8_t(0)), int32_t(0),
                       Array{}));
  // Sent on the channel streams belong on, so it is dropped for the missing ownership. The later
  // stream is the reverse check, on the wrong channel.
  evil.send(wire::make(Msg::Stream, character, Array{Value(int32_t(1))}), net::Channel::Unreliable);
  evil.send(wire::make(Msg::SetRoomProps, one("", Value(int32_t(1))), Value()));
  evil.send(wire::make(Msg(int32_t(77))));
  evil.send(wire::make(Msg::Stream, character, Array{}));  // a stream on the reliable channel
  // Ten bytes over the limit, so the size alone is enough to drop it.
  evil.send(std::vector<uint8_t>(Limits::kMaxMessageBytes + 10, 0x90));
  // A good call after them all: once it is in, anything they caused would be in too.
  evil.send(wire::make(Msg::Call, character, "marker", Value(uint8_t(1)), int32_t(0), Array{}));
  const std::string marker = fmt::format("call {} marker [] from 3", character);
  // Every one of the 15 messages above that is not the two refusals with a reason is dropped.
  ASSERT_TRUE(pump(
      [&] { return a.has(marker) && b.has(marker) && server->stats().dropped - dropped == 15; }));

  // Nothing reached anyone but the news that a player came in.
  EXPECT_EQ(std::vector<std::string>(a.log.begin() + long(aBefore), a.log.end()),
            std::vector<std::string>{marker});
  EXPECT_EQ(std::vector<std::string>(b.log.begin() + long(bLog), b.log.end()),
            (std::vector<std::string>{"entered 3", marker}));
  EXPECT_EQ(other.log.size(), otherLog);
  EXPECT_NE(a.client.findView(character), nullptr);
  EXPECT_EQ(b.client.ownerOf(character), 1);
  EXPECT_EQ(b.client.roomProperties().count("red"), 0u);
  EXPECT_TRUE(b.streams.empty());
  // The two refusals are for the destroy and the transfer sent inside the room. The same destroy
  // sent before joining was dropped without an answer.
  EXPECT_EQ(evil.count(Msg::Failed), 2u);  // not its to destroy, not its to give

  // The server still serves.
  Recorder& fresh = joined("fresh", "r");
  // A newcomer is told of one object, the character, so none of the intruder's creations was kept
  // for replay.
  EXPECT_EQ(fresh.count("created"), 1u);
}

// 50 messages a second with 50 saved up, on a clock that moves only when told.
TEST_F(RoomTest, AFloodIsHeldToTheRate) {
  double clock = 100;
  server.reset();
  ServerOptions o;
  o.clock = [&] { return clock; };
  o.messageRate = 50;
  o.messageBurst = 50;
  // Far above the 178 messages this test has dropped, so that the limit on invalid ones cannot
  // interfere with the rate being measured.
  o.maxInvalidMessages = 1000000;
  startServer(o);
  Recorder& b = joined("b", "r");
  RawPeer flood(server->port());
  pumps.push_back([&] { flood.service(); });
  ASSERT_TRUE(pump([&] { return flood.connected(); }));
  // Three messages to get a view in the room: 47 of the burst are left.
  flood.send(wire::make(Msg::Hello, kProtocolVersion, "v4.2", "flood"));
  flood.send(wire::make(Msg::JoinRoom, "r", Value()));
  flood.send(wire::make(Msg::CreateObject, int32_t(200001), "x", Vec3{}, Quat{}, Value(uint8_t(0)),
                        Array{}, false, Value(uint8_t(1))));
  ASSERT_TRUE(pump([&] { return b.count("created") == 1; }));
  // Taken after the three set-up messages, so the counts below concern the spam alone.
  const ServerStats before = server->stats();
  auto spam = [&](const char* method, int n) {
    for (int i = 0; i < n; ++i)
      flood.send(
          wire::make(Msg::Call, int32_t(200001), method, Value(uint8_t(1)), int32_t(0), Array{}));
  };
  // Waits until the server has handled `n` more messages, passed or dropped.
  auto handled = [&](uint64_t n) {
    return pump([&] {
      // Passed and dropped are added up, so the wait ends whatever the split is. n counts from the
      // snapshot and therefore grows over the rounds: 100, 200, 300.
      const ServerStats s = server->stats();
      return s.received + s.dropped - before.received - before.dropped == n;
    });
  };
  spam("first", 100);
  // The clock may move only after the whole round is handled; a message still on its way would
  // otherwise be paid from the next allowance.
  ASSERT_TRUE(handled(100));
  clock += 0.5;  // 25 more
  spam("second", 100);
  ASSERT_TRUE(handled(200));
  // 10 s at 50 a second would be 500, but the cap leaves 50, so half of the third round is
  // dropped.
  clock += 10;  // no more than the burst is saved up
  spam("third", 100);
  ASSERT_TRUE(handled(300));
  // Waiting for the last round is enough: the calls arrive in order, so those of the first two
  // rounds are in by then.
  ASSERT_TRUE(pump([&] { return b.count("call 200001 third") == 50; }));
  EXPECT_EQ(b.count("call 200001 first"), 47u);
  EXPECT_EQ(b.count("call 200001 second"), 25u);
  // The remainders of each hundred: 100 - 47, 100 - 25 and 100 - 50.
  EXPECT_EQ(server->stats().dropped - before.dropped, 53u + 75u + 50u);
}

TEST_F(RoomTest, NamesAndPlayerNumbers) {
  Recorder& a = joined("ala", "r");
  Recorder& b = joined("ola", "r");
  EXPECT_EQ(b.client.localPlayerNumber(), 2);
  ASSERT_EQ(b.client.players().size(), 2u);
  // The list runs by player number, with the local player in it at its own place rather than
  // first.
  EXPECT_EQ(b.client.players()[0].name, "ala");
  EXPECT_FALSE(b.client.players()[0].isLocal);
  EXPECT_TRUE(b.client.players()[1].isLocal);
  b.client.setPlayerName("ola55");
  ASSERT_TRUE(pump([&] { return a.client.findPlayer(2)->name == "ola55"; }));
  EXPECT_EQ(b.client.localPlayer()->name, "ola55");
}

// Does without the fixture, and so without its server and pump: the client is serviced by hand,
// and the server it reaches is the one started inside this process.
TEST(EmbeddedServer, TheGameConnectsWithoutAConfiguredServer) {
  setenv("KOSTKA_ROOM_SERVER", "", 1);
  Recorder a;
  ASSERT_TRUE(a.client.connectUsingSettings("v4.2", "solo"));
  // One deadline of 5 s serves both loops. If it passes, the loop simply ends and the check after
  // it reports the failure.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!a.client.inRoom() && std::chrono::steady_clock::now() < end) {
    a.client.service();
    if (a.client.state() == ClientState::ConnectedToMaster) a.client.createRoom("solo");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(a.client.inRoom());
  // The embedded server answers the game's connectivity probe too.
  const std::string health = RoomClient::healthUrlUsingSettings("v4.2");
  const std::string prefix = "http://127.0.0.1:";
  ASSERT_EQ(health.rfind(prefix, 0), 0u) << health;
  // The port is read from the address since it is not known beforehand. stoi stops at the first
  // character that is not a digit, so a path after the port does no harm.
  const uint16_t httpPort = uint16_t(std::stoi(health.substr(prefix.size())));
  EXPECT_NE(kostka::testing::httpGet(httpPort, "/health").find("\r\n\r\nok\n"), std::string::npos);
  a.client.disconnect();
  // disconnect() only begins the goodbye; it is finished by servicing the client, and that must
  // happen while the embedded server still runs.
  while (a.client.connectionState() != ConnectionState::Disconnected &&
         std::chrono::steady_clock::now() < end) {
    a.client.service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stopEmbeddedServer();
  // The variable belongs to the whole process and would otherwise stay set for the tests that run
  // after this one.
  unsetenv("KOSTKA_ROOM_SERVER");
}

}  // namespace
}  // namespace kostka::room::testing
