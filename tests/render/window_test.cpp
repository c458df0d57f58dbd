// The game window under a virtual X server (Xvfb, Mesa's software GL): the test starts its
// own server on a free display, runs `kostka --screenshot`, reads the picture and stops the
// server again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "render/picture.h"

namespace kostka {
namespace {

namespace fs = std::filesystem;

// An Xvfb of our own; it picks a free display number itself and tells it through a pipe.
class VirtualDisplay {
 public:
  bool start(std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) return error = "no pipe", false;
    pid_ = fork();
    if (pid_ < 0) return error = "cannot fork", false;
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients; bounded by the pipe
    // closing when the server dies.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      error = "Xvfb did not start (is the xvfb package installed?)";
      stop();
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~VirtualDisplay() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct GameRun {
  int status = -1;
  std::string output;
};

// Runs the game binary with the given environment and arguments, output captured; bounded by
// `timeout` so a hung window cannot hang the test.
GameRun runGame(const std::string& env, const std::string& args) {
  fs::path out =
      fs::temp_directory_path() / ("kostka_window_test_" + std::to_string(getpid()) + ".log");
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + env +
                    " KOSTKA_PROFILE=:memory: timeout 120 '" + std::string(KOSTKA_BINARY) + "' " +
                    args + " </dev/null >'" + out.string() + "' 2>&1";
  GameRun r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  fs::remove(out);
  return r;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(xvfb.start(error)) << error;
    shot = fs::temp_directory_path() /
           ("kostka_shot_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
  }
  void TearDown() override {
    xvfb.stop();
    fs::remove(shot);
  }
  std::string env() const { return "DISPLAY=" + xvfb.display() + " SDL_AUDIODRIVER=dummy"; }

  VirtualDisplay xvfb;
  fs::path shot;
};

TEST_F(Window, ScreenshotOfTheTestSceneShowsSceneAndUi) {
  GameRun r = runGame(env() + " KOSTKA_CONTENT='" KOSTKA_SOURCE_DIR "/tests/render/content'",
                      "--screenshot '" + shot.string() + "' --frames 5 --width 1280 --height 720");
  ASSERT_EQ(r.status, 0) << r.output;
  auto picture = testing::Picture::load(shot.string());
  ASSERT_FALSE(picture.empty()) << r.output;
  testing::checkTestScene(picture);
}

TEST_F(Window, TheFirstSceneOfTheGameRenders) {
  GameRun r =
      runGame(env(), "--screenshot '" + shot.string() + "' --frames 10 --width 640 --height 360");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  auto picture = testing::Picture::load(shot.string());
  ASSERT_FALSE(picture.empty()) << r.output;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 360);
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A session played by synthetic SDL events: a click on the menu's single-player button (a scene
// load by the game itself), a walk, a look around with the right mouse button held, a strafe
// and a jump.
const char* kSession = R"([
  {"frame": 20, "mouse_motion": [940, 260], "rel": [0, 0]},
  {"frame": 20, "mouse": "left", "state": "down", "at": [940, 260]},
  {"frame": 23, "mouse": "left", "state": "up", "at": [940, 260]},
  {"frame": 90, "key": "W", "state": "down"},
  {"frame": 150, "key": "W", "state": "up"},
  {"frame": 160, "mouse": "right", "state": "down", "at": [640, 360]},
  {"frame": 161, "mouse_motion": [670, 355], "rel": [30, -5]},
  {"frame": 163, "mouse_motion": [700, 355], "rel": [30, 0]},
  {"frame": 170, "mouse": "right", "state": "up", "at": [700, 355]},
  {"frame": 175, "key": "D", "state": "down"},
  {"frame": 230, "key": "D", "state": "up"},
  {"frame": 240, "key": "Space", "state": "down"},
  {"frame": 243, "key": "Space", "state": "up"},
  {"frame": 305, "quit": true}])";

TEST_F(Window, ARecordedSessionReplaysInTheRunnerWithTheSameStateAtEveryCheck) {
  fs::path dir = fs::temp_directory_path() / ("kostka_record_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "events.json") << kSession;
  fs::path recording = dir / "session.json";
  GameRun played = runGame(env(), "--mute --record-check --record '" + recording.string() +
                                      "' --events '" + (dir / "events.json").string() + "'");
  ASSERT_EQ(played.status, 0) << played.output;
  // Game frames follow real time, so a loaded machine may run a few more before the quit.
  size_t said = played.output.find("recorded ");
  ASSERT_NE(said, std::string::npos) << played.output;
  const int played_frames = std::stoi(played.output.substr(said + 9));
  EXPECT_GE(played_frames, 305);

  std::string text = readText(recording);
  auto script = nlohmann::json::parse(text);
  EXPECT_EQ(script["scene"], "Menu");
  EXPECT_TRUE(script["seed"].is_number_unsigned());
  EXPECT_EQ(script["screen"], nlohmann::json::parse("[1280, 720]"));
  EXPECT_NE(script["description"].get<std::string>().find("Only this client's input"),
            std::string::npos);
  // The input as the runner's steps, with the frames between them.
  EXPECT_NE(text.find(R"({"key":"W","state":"down"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"mouse":1,"state":"down"})"), std::string::npos) << text;
  // The right button looks with the mouse's movement itself; no touch stands in for it.
  EXPECT_NE(text.find(R"({"mouse_move":[30.0,5.0]})"), std::string::npos) << "the look" << text;
  EXPECT_EQ(text.find(R"("id":90)"), std::string::npos) << text;
  EXPECT_EQ(text.find(R"({"load")"), std::string::npos) << "the game loads its own scenes";
  int frames = 0;
  std::vector<nlohmann::json> checks;
  for (auto& step : script["steps"]) {
    if (step.contains("frames")) frames += step["frames"].get<int>();
    if (step.contains("expect")) checks.push_back(step["expect"]);
  }
  EXPECT_EQ(frames, played_frames);
  ASSERT_EQ(checks.size(), size_t(played_frames / 60)) << text;
  EXPECT_EQ(checks[0]["scene"], "Lvl1");
  // The walk, the look and the strafe moved the player between the checks.
  EXPECT_NE(checks[1]["dane.postacGlowna.position"], checks[2]["dane.postacGlowna.position"]);
  EXPECT_NE(checks[2]["dane.postacGlowna.position"], checks[4]["dane.postacGlowna.position"]);

  // The runner plays it unchanged, headless, and every check holds.
  GameRun replayed = runGame("", "sim '" + recording.string() + "'");
  EXPECT_EQ(replayed.status, 0) << replayed.output;
  // The checks notice a session that went otherwise: without the walk the player stands still.
  std::string altered = text;
  altered.replace(altered.find(R"({"key":"W","state":"down"})"), 26, R"({"frames":0})");
  std::ofstream(dir / "altered.json") << altered;
  GameRun differs = runGame("", "sim '" + (dir / "altered.json").string() + "'");
  EXPECT_EQ(differs.status, 1) << differs.output;
  EXPECT_NE(differs.output.find("expect 'dane.postacGlowna.position'"), std::string::npos)
      << differs.output;
  fs::remove_all(dir);
}

TEST(WindowRecording, AFileThatCannotBeWrittenIsSaidBeforeAnythingIsPlayed) {
  GameRun r = runGame("", "--record /nonexistent-folder/session.json");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("cannot write the recording '/nonexistent-folder/session.json': No "
                          "such file or directory"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("no display found"), std::string::npos) << r.output;
}

TEST(WindowWithoutDisplay, SaysSoAndHowToRunHeadless) {
  GameRun r = runGame("", "--frames 1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("no display found"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kostka sim SCRIPT.json"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kostka headless"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kostka
