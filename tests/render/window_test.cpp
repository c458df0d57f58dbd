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

TEST(WindowWithoutDisplay, SaysSoAndHowToRunHeadless) {
  GameRun r = runGame("", "--frames 1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("no display found"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kostka sim SCRIPT.json"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kostka headless"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kostka
