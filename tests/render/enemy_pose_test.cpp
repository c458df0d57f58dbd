// The enemies' clips show on screen: a standing soldier and the same soldier after its death
// clip, drawn by the scenario runner on the shipped content.
#include <gtest/gtest.h>

#include <string>

#include "render/rendered_script.h"

namespace {

// A quiet field, a soldier six units ahead of the camera facing it; a picture while it
// stands, then two tesla hits and a picture once its death clip has played.
const char* kScript = R"({"scene": "Lvl1", "profile": {"cLvl": 99}, "steps": [
  {"set": "Spawnery.active", "value": false}, {"set": "Generator.active", "value": false},
  {"wait": 0.1},
  {"spawn": "przeciwnicy/zombie_pasywny", "at": [0, 0, 6], "euler": [0, 180, 0], "name": "wrog"},
  {"wait": 0.5}, {"screenshot": "stoi.png"},
  {"set": "dane.nazwaAktualnejBroni", "value": "tesla"},
  {"call": "wrog#przeciwnikCtrl.dostalZBroni", "args": [[0, 1.4, 6], false, false, "wrog"]},
  {"call": "wrog#przeciwnikCtrl.dostalZBroni", "args": [[0, 1.4, 6], false, false, "wrog"]},
  {"wait": 1.6}, {"screenshot": "lezy.png"}]})";

bool sky(const uint8_t* c) {
  // The clear colour: light blue, blue well above red.
  return c[2] > 180 && c[2] > c[0] + 40;
}

TEST(EnemyPose, AStandingSoldierRisesAboveTheHorizonAndADeadOneLiesBelowIt) {
  auto r = kostka::testing::renderScript("poza", kScript, {"stoi.png", "lezy.png"});
  if (r.unavailable) GTEST_SKIP() << "this machine cannot draw offscreen";
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  const kostka::testing::Picture& standing = r.pictures["stoi.png"];
  const kostka::testing::Picture& lying = r.pictures["lezy.png"];
  ASSERT_FALSE(standing.empty());
  ASSERT_FALSE(lying.empty());
  // Just above the horizon, beside the crosshair's top tick: the head and shoulders of the
  // standing soldier; nothing but sky once it lies on the ground.
  auto figure = [](const uint8_t* c) { return !sky(c); };
  int before = standing.count(596, 290, 684, 334, figure);
  int after = lying.count(596, 290, 684, 334, figure);
  EXPECT_GT(before, 200) << "the head stands above the horizon";
  EXPECT_LT(after, 20) << "nothing stands there after the fall";
  // On the ground, below the horizon, the body is now where its legs were not.
  int changed = 0;
  for (int y = 360; y < 520; ++y)
    for (int x = 520; x < 760; ++x) {
      const uint8_t *a = standing.at(x, y), *b = lying.at(x, y);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    }
  EXPECT_GT(changed, 1000) << "the pose on the ground differs";
}

}  // namespace
