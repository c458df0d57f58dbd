// The blood flash of a hit reddens the rim of the screen and leaves the middle, where the
// player aims, as it was, also while hits come one after another. Drawn by the scenario runner
// on the shipped content.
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
  fs::path dir = fs::temp_directory_path() / ("kostka_krew_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "krew.json") << kScript;
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" + std::string(KOSTKA_BINARY) +
                    "' sim '" + (dir / "krew.json").string() + "' --render '" + dir.string() +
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
  auto calm = kostka::testing::Picture::load((dir / "spokoj.png").string());
  auto hit = kostka::testing::Picture::load((dir / "trafienie.png").string());
  auto run = kostka::testing::Picture::load((dir / "seria.png").string());
  fs::remove_all(dir);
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
