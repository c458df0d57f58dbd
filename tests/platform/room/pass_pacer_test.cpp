// The time a room worker leaves between passes: the server's interval while it is lightly
// loaded, longer (up to the stretch) while it is busy, back once the work is gone.
#include "platform/room/pass_pacer.h"

#include <gtest/gtest.h>

namespace kostka::room {
namespace {

TEST(PassPacer, BusyWorkersStretchTheirPassesUpToTheLimit) {
  const struct {
    const char* what;
    double least, stretch, work;  // seconds of CPU per pass, every pass
    double interval;
  } cases[] = {
      {"idle", 0.001, 3, 0, 0.001},
      {"a third busy at most: as configured", 0.001, 3, 0.0003, 0.001},
      {"busy: three times its work", 0.001, 3, 0.0005, 0.0015},
      {"busier than the stretch allows", 0.001, 3, 0.002, 0.003},
      {"never stretched", 0.001, 1, 0.002, 0.001},
      {"a stretch below 1 is none", 0.001, 0.5, 0.002, 0.001},
      {"no passes stay no passes", 0, 3, 0.002, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PassPacer p(c.least, c.stretch);
    for (int i = 0; i < 500; ++i) p.worked(c.work);
    EXPECT_NEAR(p.interval(), c.interval, 1e-6);
  }
}

TEST(PassPacer, OneLongPassStretchesLittleAndTheStretchGoesWithTheWork) {
  PassPacer p(0.001, 3);
  p.worked(0.010);  // one pass with a long answer in it
  EXPECT_GT(p.interval(), 0.001);
  EXPECT_LT(p.interval(), 0.002);
  for (int i = 0; i < 200; ++i) p.worked(0.002);
  EXPECT_NEAR(p.interval(), 0.003, 1e-6);
  for (int i = 0; i < 200; ++i) p.worked(0.0001);
  EXPECT_NEAR(p.interval(), 0.001, 1e-6);
}

}  // namespace
}  // namespace kostka::room
