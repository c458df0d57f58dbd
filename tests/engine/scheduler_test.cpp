/*
 * Checks calls scheduled by method name on a component: due order, repetition, cancelling and
 * dropping, with time advanced by stepping the World in fixed frames. Two Recorders write to the
 * shared journal, and calls() picks the entries of interest from it. The fixture spends one frame
 * before a test begins and then clears the journal, so tests count their frames from zero.
 */
#include <gtest/gtest.h>

#include "engine/log.h"
#include "test_components.h"

using namespace kostka;
using kostka::testing::journal;
using kostka::testing::Recorder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct SchedulerTest : ::testing::Test {
  World world;
  Recorder& a = world.create("a").add<Recorder>();
  Recorder& b = world.create("b").add<Recorder>();
  SchedulerTest() {
    a.label = "a";
    b.label = "b";
    world.step(kFrame);
    // Drops the lifecycle notes of the first frame and whatever an earlier test left, as the
    // journal is shared by the whole process.
    journal().clear();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) world.step(kFrame);
  }
  // Matching is case-sensitive: "a:scheduleTock" contains neither "tock" nor "tick" and is left
  // out, so the test of that method reads journal() directly.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (auto& j : journal())
      if (j.find("tick") != std::string::npos || j.find("tock") != std::string::npos ||
          j.find("Cancel") != std::string::npos || j.find("stop") != std::string::npos)
        out.push_back(j);
    return out;
  }
};

TEST_F(SchedulerTest, DueCallsRunInDueOrderTiesInSchedulingOrder) {
  a.schedule("tock", 0.1f);
  b.schedule("tick", 0.05f);
  b.schedule("tock", 0.1f);  // same due time as a's tock, scheduled later
  a.schedule("tick", 0.05f);
  run(12);  // 0.2 s: all due, and all in one frame per due time
  EXPECT_EQ(calls(), (std::vector<std::string>{"b:tick", "a:tick", "a:tock", "b:tock"}));
}

TEST_F(SchedulerTest, OnceRunsOnceAndPendingTestFollowsIt) {
  a.schedule("tick", 0.5f);
  EXPECT_TRUE(a.isScheduled("tick"));
  EXPECT_FALSE(a.isScheduled("tock"));
  // 29 frames are about 0.483 s, one frame short of the due time.
  run(29);
  EXPECT_TRUE(calls().empty());
  run(1);  // frame 30: 0.5 s exactly
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_FALSE(a.isScheduled("tick"));
  run(60);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(SchedulerTest, RepeatingRunsAtItsIntervalUntilCancelled) {
  a.scheduleRepeating("tick", 0.1f, 0.25f);
  run(6);  // 0.1
  EXPECT_EQ(calls().size(), 1u);
  run(15);  // 0.35
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_TRUE(a.isScheduled("tick"));
  a.cancelScheduled("tick");
  EXPECT_FALSE(a.isScheduled("tick"));
  run(60);
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(SchedulerTest, ARepeatingCallDoesNotMakeUpRunsMissedInALongFrame) {
  a.scheduleRepeating("tick", 0.1f, 0.25f);
  world.step(2.0f);  // a stall: eight runs fell due during it
  EXPECT_EQ(calls().size(), 1u);
  // Then once more at the next frame, and on at its interval from there, not once a frame.
  run(14);  // 0.233 s
  // The second run came one frame after the stall, at 0.017 s, so the next is due at 0.267 s.
  EXPECT_EQ(calls().size(), 2u);
  run(2);  // 0.267 s
  EXPECT_EQ(calls().size(), 3u);
  run(15);  // 0.517 s
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(SchedulerTest, ACallMayCancelOthersOrScheduleMoreWhileRunning) {
  // a stops its own repeating tick from inside another call due in the same frame as a tick.
  a.scheduleRepeating("tick", 0.1f, 0.1f);
  // Both are due at 0.1 s and tick was scheduled first, so it runs once before the cancel removes
  // its run at 0.2 s.
  a.schedule("stopTicking", 0.1f);
  run(30);
  EXPECT_EQ(calls(), (std::vector<std::string>{"a:tick", "a:stopTicking"}));
}

TEST_F(SchedulerTest, ScheduledCallScheduledWhileRunningWaitsForALaterFrame) {
  a.schedule("scheduleTock", 0.0f);
  run(1);
  // A delay of 0 inside a running call still waits for the next step, so a call that reschedules
  // itself cannot trap the frame in a loop.
  EXPECT_EQ(journal(), (std::vector<std::string>{"a:scheduleTock"}));
  run(1);
  EXPECT_EQ(journal().back(), "a:tock");
}

TEST_F(SchedulerTest, RepeatingCallCancelledByItselfStops) {
  a.scheduleRepeating("selfCancel", 0.0f, 0.1f);
  run(30);
  EXPECT_EQ(calls(), (std::vector<std::string>{"a:selfCancel"}));
  EXPECT_FALSE(a.isScheduled());
}

TEST_F(SchedulerTest, UnknownMethodIsLoggedOnceAndIgnored) {
  // Taking the recent lines empties the log, so the count below covers this test's two schedule()
  // calls.
  kostka::log::takeRecent();
  a.schedule("noSuchMethod", 0.1f);
  a.schedule("noSuchMethod", 0.1f);
  EXPECT_FALSE(a.isScheduled());
  auto lines = kostka::log::takeRecent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Recorder"), std::string::npos);
  EXPECT_NE(lines[0].find("noSuchMethod"), std::string::npos);
  EXPECT_FALSE(a.call("noSuchMethod"));
}

TEST_F(SchedulerTest, DestroyedComponentsCallsAreDropped) {
  a.scheduleRepeating("tick", 0.1f, 0.1f);
  world.destroy(a.gameObject());
  run(30);
  EXPECT_TRUE(calls().empty());
  // The entries are gone from the scheduler, not merely skipped when due.
  EXPECT_EQ(world.scheduler().count(), 0u);
}

TEST_F(SchedulerTest, CallByNameConvertsArguments) {
  Value args[] = {Value(4)};
  EXPECT_TRUE(a.call("add", args));
  Value wrong[] = {Value("four")};
  EXPECT_FALSE(a.call("add", wrong));
  EXPECT_EQ(a.counter, 4);
}

}  // namespace
