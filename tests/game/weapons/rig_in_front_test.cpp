// The first-person weapons are drawn by a camera of their own over the world: a wall closer
// than the weapon's body does not cut into it. Drawn offscreen by `kostka sim --render` on the
// shipped content.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/picture.h"

namespace kostka::game {
namespace {

namespace fs = std::filesystem;

// The ground, stood up as a wall whose near face is 0.32 in front of the player's eye, in
// front of most of the rifle; the player stands still in the air meanwhile.
constexpr const char* kScript = R"({"scene": "Lvl1", "steps": [
  {"wait": 0.1},
  {"set": "Gracz#mainCharacterCtrl.enabled", "value": false},
  {"destroy": "Ground#BoxCollider"},
  {"set": "Ground.euler", "value": [90, 0, 0]},
  {"set": "Ground.position", "value": [0, 1.72, 1.32]},
  {"call": "GameCtrl#instalujDane.zmienBron", "args": [3]},
  {"wait": 0.8},
  {"screenshot": "z_bronia.png"},
  {"call": "Gracz/Main Camera/Bronie/m16#Gun_Controller.Deactivation"},
  {"frames": 2},
  {"screenshot": "bez_broni.png"}]})";

TEST(RigInFront, TheRifleIsDrawnOverAWallNearerThanIt) {
  fs::path dir = fs::temp_directory_path() / ("kostka_rig_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "script.json") << kScript;
  // The GL driver frees a few bytes only once it is unloaded, which the sanitizer build's leak
  // checker would take for a leak of the child.
  std::string cmd = "LSAN_OPTIONS=detect_leaks=0 KOSTKA_PROFILE=:memory: timeout 120 '" +
                    std::string(KOSTKA_BINARY) + "' sim '" + (dir / "script.json").string() +
                    "' --render '" + dir.string() + "' >'" + (dir / "log").string() + "' 2>&1";
  int raw = std::system(cmd.c_str());
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::stringstream log;
  log << std::ifstream(dir / "log").rdbuf();
  if (status == 2 && log.str().find("rendering is unavailable") != std::string::npos)
    GTEST_SKIP() << "no GL driver on this machine";
  ASSERT_EQ(status, 0) << log.str();
  auto shown = testing::Picture::load((dir / "z_bronia.png").string());
  auto hidden = testing::Picture::load((dir / "bez_broni.png").string());
  fs::remove_all(dir);
  ASSERT_FALSE(shown.empty());
  ASSERT_FALSE(hidden.empty());

  auto grass = [](const uint8_t* c) { return c[1] > c[0] + 20 && c[1] > c[2] + 20; };
  auto gunMetal = [](const uint8_t* c) { return c[0] < 80 && c[1] < 80 && c[2] < 90; };
  // The wall fills the view: above the weapon it is there in both pictures.
  EXPECT_EQ(shown.count(400, 150, 500, 250, grass), 100 * 100);
  EXPECT_EQ(hidden.count(400, 150, 500, 250, grass), 100 * 100);
  // The rifle's receiver, about 0.3 to 0.6 in front of the eye: drawn over the wall.
  EXPECT_GT(shown.count(785, 530, 825, 600, gunMetal), 40 * 70 * 3 / 4);
  EXPECT_EQ(hidden.count(785, 530, 825, 600, gunMetal), 0);
  EXPECT_EQ(hidden.count(785, 530, 825, 600, grass), 40 * 70);
}

}  // namespace
}  // namespace kostka::game
