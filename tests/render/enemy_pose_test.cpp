// The enemies' clips show on screen: a standing soldier and the same soldier after its death
// clip, drawn by the scenario runner on the shipped content.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/picture.h"

namespace fs = std::filesystem;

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
  fs::path dir = fs::temp_directory_path() / ("kostka_pose_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "poza.json") << kScript;
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" + std::string(KOSTKA_BINARY) +
                    "' sim '" + (dir / "poza.json").string() + "' --render '" + dir.string() +
                    "' >'" + (dir / "log").string() + "' 2>&1";
  int raw = std::system(cmd.c_str());
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (status == 2) {
    std::ifstream log(dir / "log");
    std::string text((std::istreambuf_iterator<char>(log)), {});
    fs::remove_all(dir);
    if (text.find("rendering is unavailable") != std::string::npos)
      GTEST_SKIP() << "this machine cannot draw offscreen";
    FAIL() << text;
  }
  ASSERT_EQ(status, 0);
  auto standing = kostka::testing::Picture::load((dir / "stoi.png").string());
  auto lying = kostka::testing::Picture::load((dir / "lezy.png").string());
  fs::remove_all(dir);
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
