/*
 * Checks when a suspended routine goes on, and what pausing, stopping and deactivating do to it.
 * The tests start a routine on a Recorder, step the world by frames of 1/60 s and compare the
 * journal's entries with the frame count. The journal lives outside the fixture, so the
 * constructor clears it after a first step.
 */
#include <gtest/gtest.h>

#include "test_components.h"

using namespace kostka;
using kostka::testing::journal;
using kostka::testing::Recorder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct RoutineTest : ::testing::Test {
  World world;
  // Created in world, so it has to be declared after it.
  Recorder& r = world.create("r").add<Recorder>();
  RoutineTest() {
    world.step(kFrame);
    journal().clear();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) world.step(kFrame);
  }
  std::string last() { return journal().empty() ? "" : journal().back(); }
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenFramesSecondsAndConditions) {
  r.startRoutine("waitFrames");
  EXPECT_EQ(last(), "r:w0");
  run(1);
  EXPECT_EQ(last(), "r:w1");
  // The wait of 0.5 s is 30 frames: after 29 it still holds, and the next one ends it.
  run(29);
  EXPECT_EQ(last(), "r:w1");
  run(1);  // 0.5 s after w1
  EXPECT_EQ(last(), "r:w2");
  run(10);
  EXPECT_EQ(last(), "r:w2");
  r.counter = 3;
  run(1);
  EXPECT_EQ(last(), "r:w3");
  EXPECT_EQ(world.routines().count(), 0u);
}

TEST_F(RoutineTest, APausedGameHoldsTimeScheduledCallsAndRoutines) {
  r.startRoutine("waitFrames");
  r.schedule("tick", 0.25f);
  world.clock().timeScale = 0;
  double time = world.clock().time;
  run(120);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:w0"})) << "not even the next frame";
  EXPECT_DOUBLE_EQ(world.clock().time, time);
  EXPECT_FLOAT_EQ(world.clock().frameDelta, 0);
  // Resumed, everything carries on from where it stood.
  world.clock().timeScale = 1;
  run(1);
  EXPECT_EQ(last(), "r:w1");
  // The call is due after 0.25 s, or 15 frames: 1 + 14. The routine's 0.5 s began at frame 1 and
  // ends at frame 31: 1 + 14 + 16. The 120 paused frames count for neither.
  run(14);
  EXPECT_EQ(last(), "r:tick");
  run(16);
  EXPECT_EQ(last(), "r:w2");
}

TEST_F(RoutineTest, StopByNameWhileSuspended) {
  r.startRoutine("waitFrames");
  r.stopRoutine("waitFrames");
  run(60);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:w0"}));
  EXPECT_EQ(world.routines().count(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutines) {
  r.startRoutine("waitFrames");
  r.gameObject().setActive(false);
  r.gameObject().setActive(true);
  run(60);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "r:w1"), 0);
}

TEST_F(RoutineTest, RoutineThatStopsItselfFinishesSafely) {
  struct Self : Component {
    int steps = 0;
    Routine loop() {
      for (;;) {
        ++steps;
        // The stop comes from inside the running routine, which still goes on to its co_await and
        // is then not resumed.
        if (steps == 3) stopRoutine("loop");
        co_await nextFrame();
      }
    }
  };
  auto& s = r.gameObject().addComponent(std::make_unique<Self>());
  auto& self = static_cast<Self&>(s);
  self.startRoutine(self.loop(), "loop");
  // The start ran the first step, so without the stop these frames would bring steps to 11.
  run(10);
  EXPECT_EQ(self.steps, 3);
  EXPECT_EQ(world.routines().count(), 0u);
}

}  // namespace
