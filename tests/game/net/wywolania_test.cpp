// The rules of the match's remote calls, each broken by a bare room client against a real room
// server on loopback: the game's client must not run what the sender may not send.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "bridge/room_fixture.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"
#include "game/vehicles/carTrigger.h"
#include "platform/room/client.h"
#include "platform/room/server.h"
#include "platform/room/templates.h"

namespace kostka::game {
namespace {

using room::CallTarget;

// The world under test is player a and runs the game; b and c are bare clients that can send any
// call with any arguments. Each test sends a forbidden call, checks that a's objects did not
// change and in most cases that the refusal was logged, then sends a permitted variant that must
// work.
class WywolaniaMeczu : public kostka::testing::RoomFixture {
 protected:
  ProfileStore profil{":memory:"};
  room::RoomClient b, c;  // two other players, without the game
  mainCharacterCtrlMulti* mojaPostac = nullptr;
  // This is a's local copy of the character b owns, so checks on it show what a's game accepted
  // about b.
  mainCharacterCtrlMulti* postacB = nullptr;
  carTrigger* pojazd = nullptr;
  // View numbers are the same on every client, which is how b and c can address objects that a
  // created.
  int32_t widokA = 0, widokB = 0, widokC = 0, widokPojazdu = 0;

  // Saved as the fixture is constructed, before SetUp replaces the templates; they are not tied to
  // one room, so TearDown has to put them back for later tests.
  room::WireTemplates szablonyGry = room::wireTemplates();

  void SetUp() override {
    // The fixture's own templates stand in for the game's character and vehicle on the wire.
    room::setWireTemplates({{"postac", 1, true}, {"pojazd", 0}});
    // A fatal failure inside startRoom returns only from that function; without this wrapper SetUp
    // would carry on without a room.
    ASSERT_NO_FATAL_FAILURE(
        startRoom("kostka_wywolania",
                  {{"postac", R"({"name": "postac", "components": [{"type": "NetworkView"},
                                                {"type": "mainCharacterCtrlMulti"}]})"},
                   {"pojazd", R"({"name": "pojazd", "components": [{"type": "NetworkView"},
                                                {"type": "carTrigger"}]})"}},
                  {{&b, "b"}, {&c, "c"}}, &profil));
    Network& net = Network::of(*world);

    GameObject* a = net.instantiate("postac", {}, {});
    GameObject* v = net.instantiate("pojazd", {10, 0, 0}, {});
    ASSERT_TRUE(a && v);
    mojaPostac = a->component<mainCharacterCtrlMulti>();
    pojazd = v->component<carTrigger>();
    widokA = a->component<NetworkView>()->viewNumber;
    widokPojazdu = v->component<NetworkView>()->viewNumber;
    widokB = b.createObject("postac", {5, 0, 0}, {});
    widokC = c.createObject("postac", {-5, 0, 0}, {});
    // Creation reaches the other clients with a delay. Without this wait the lookup of b's view
    // below could return null, and calls could name views their sender does not know yet.
    ASSERT_TRUE(pump([&] {
      return net.findView(widokB) && net.findView(widokC) && b.findView(widokPojazdu) &&
             c.findView(widokA);
    }));
    postacB = net.findView(widokB)->gameObject().component<mainCharacterCtrlMulti>();
    settle();
    ASSERT_EQ(mojaPostac->hpWartosc, 100);
    ASSERT_TRUE(postacB->bc) << "another player's copy has a hit box";
    // Empties the recent log, so refusals counted in a test come from that test's own calls.
    log::takeRecent();
  }

  void TearDown() override {
    room::setWireTemplates(szablonyGry);
    RoomFixture::TearDown();
  }

  int32_t numer(const room::RoomClient& kto) const { return kto.localPlayerNumber(); }
  int32_t numerA() { return Network::of(*world).client().localPlayerNumber(); }

  // Counts logged refusals of one call. The closing quote is part of the search text, so
  // zniszczColl does not also match zniszczCollBot. Reading takes the lines out of the log, so a
  // second count sees only newer ones.
  size_t odmowy(const std::string& wywolanie) {
    size_t n = 0;
    for (const std::string& l : log::takeRecent())
      if (l.find("refused the remote call '" + wywolanie + "'") != std::string::npos) ++n;
    return n;
  }
};

TEST_F(WywolaniaMeczu, AHitCreditedToAnotherPlayerIsRefusedAndOneCreditedToTheSenderCounts) {
  // b says that c (or a itself) hit a: a kill could be handed to anyone that way.
  ASSERT_TRUE(b.callPlayer(widokA, "graczDostalOdInnegoGracza", numerA(), {net::Value(numer(c))}));
  ASSERT_TRUE(b.callPlayer(widokA, "graczDostalOdInnegoGracza", numerA(), {net::Value(numerA())}));
  ASSERT_TRUE(b.callPlayer(widokA, "dostalZGranata", numerA()));
  // A refused call gives no event to wait for, so the calls get time to arrive; checked at once,
  // the health would be 100 whether or not they were refused.
  settle();
  EXPECT_EQ(mojaPostac->hpWartosc, 100);
  // Two calls of this name were refused, crediting c and then a, but the log reports the pair
  // once.
  EXPECT_EQ(odmowy("graczDostalOdInnegoGracza"), 1u) << "once per call and sender";

  ASSERT_TRUE(b.callPlayer(widokA, "graczDostalOdInnegoGracza", numerA(), {net::Value(numer(b))}));
  ASSERT_TRUE(pump([&] { return mojaPostac->hpWartosc < 100; }));
  // Together with the wait above this accepts a loss of 1 to 9 points, so the exact damage may
  // vary.
  EXPECT_GE(mojaPostac->hpWartosc, 91);
}

TEST_F(WywolaniaMeczu, OnlyACharactersOwnClientSaysThatItDied) {
  // Player c sends this on the view of b's character. The argument is the same in the accepted
  // call further down, so it is the sender that decides, not the number passed.
  ASSERT_TRUE(c.call(widokB, "zniszczColl", CallTarget::OthersBuffered, {net::Value(numer(c))}));
  ASSERT_TRUE(c.call(widokB, "zniszczCollBot", CallTarget::OthersBuffered));
  settle();
  EXPECT_TRUE(postacB->bc) << "b is alive: c may not remove its hit box";
  EXPECT_EQ(odmowy("zniszczColl"), 1u);

  ASSERT_TRUE(b.call(widokB, "zniszczColl", CallTarget::OthersBuffered, {net::Value(numer(c))}));
  ASSERT_TRUE(pump([&] { return !postacB->bc; }));
}

TEST_F(WywolaniaMeczu, APlayerBoardsAVehicleWithItsOwnCharacterOnly) {
  // The second argument is the view of the character that boards. The vehicle belongs to a, so
  // owning it is not a condition; the accepted call below differs only in naming c's own
  // character.
  ASSERT_TRUE(c.call(widokPojazdu, "allowIn", CallTarget::AllBuffered,
                     {net::Value(false), net::Value(widokB)}));
  settle();
  EXPECT_FALSE(pojazd->inObj) << "c cannot put b's character in the vehicle";
  EXPECT_EQ(odmowy("allowIn"), 1u);

  ASSERT_TRUE(c.call(widokPojazdu, "allowIn", CallTarget::AllBuffered,
                     {net::Value(false), net::Value(widokC)}));
  ASSERT_TRUE(pump([&] { return pojazd->inObj; }));
}

TEST_F(WywolaniaMeczu, AnyPlayerMayShootAVehicleButOnlyWithTheCallsWireType) {
  // The same value 1 is sent first as a 32-bit integer and then as a byte, so the wire type is the
  // only difference in the arguments.
  ASSERT_TRUE(b.call(widokPojazdu, "hpMaszyna", CallTarget::AllBuffered, {net::Value(int32_t(1))}));
  settle();
  EXPECT_EQ(pojazd->hpValue, 100) << "a type sent as an integer is not the call's byte";
  ASSERT_TRUE(
      c.call(widokPojazdu, "hpMaszyna", CallTarget::AllBuffered, {net::byteValue(uint8_t(1))}));
  // Exactly 90: the byte call takes 10 points, and had the integer call counted as well, the value
  // would be lower.
  ASSERT_TRUE(pump([&] { return pojazd->hpValue == 90; }));
}

}  // namespace
}  // namespace kostka::game
