// The blood flash of a hit reddens the rim of the screen and leaves the middle, where the
// player aims, as it was, also while hits come one after another. Drawn by the scenario runner
// on the shipped content.
#include <gtest/gtest.h>

#include <string>

#include "render/rendered_script.h"

namespace {

// A quiet field; a picture before any hit, one at the height of a single hit's flash, and one
// after a run of hits 0.1 s apart.
const char* kScript = R"({"scene": "Lvl1", "profile": {"cLvl": 0}, "steps": [
  {"set": "Spawnery.active", "value": false}, {"set": "Generator.active", "value": false},
  {"wait": 0.3}, {"screenshot": "spokoj.png"},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 9}, {"screenshot": "trafienie.png"},
  {"wait": 0.5},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 6},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 6},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 6},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 6},
  {"call": "dane.hpGracza", "args": [-1]}, {"frames": 9}, {"screenshot": "seria.png"}]})";

// How far two pixels are apart, channel by channel at most.
int roznica(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

TEST(BloodFlash, AHitReddensTheRimAndLeavesTheMiddleClear) {
  auto r =
      kostka::testing::renderScript("krew", kScript, {"spokoj.png", "trafienie.png", "seria.png"});
  if (r.unavailable) GTEST_SKIP() << "this machine cannot draw offscreen";
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  const kostka::testing::Picture& calm = r.pictures["spokoj.png"];
  const kostka::testing::Picture& hit = r.pictures["trafienie.png"];
  const kostka::testing::Picture& run = r.pictures["seria.png"];
  ASSERT_FALSE(calm.empty());
  ASSERT_FALSE(hit.empty());
  ASSERT_FALSE(run.empty());

  for (const auto* flash : {&hit, &run}) {
    // The middle of the sky around the crosshair, clear of the display's labels.
    int changed = 0, total = 0;
    for (int y = 150; y < 300; ++y)
      for (int x = 480; x < 800; ++x, ++total)
        changed += roznica(calm.at(x, y), flash->at(x, y)) > 12;
    EXPECT_LT(changed, total / 100) << "the middle stays as it was";
    // The left rim between the side buttons and the joystick: clearly redder.
    int redder = 0, rim = 0;
    for (int y = 300; y < 440; ++y)
      for (int x = 0; x < 12; ++x, ++rim) {
        const uint8_t *a = calm.at(x, y), *b = flash->at(x, y);
        redder += (int(b[0]) - int(b[1])) - (int(a[0]) - int(a[1])) > 40;
      }
    EXPECT_GT(redder, rim * 9 / 10) << "the rim turns red";
  }
}

}  // namespace
