#pragma once
// Records a play session in the window as a scenario script that `kostka sim` replays: the
// starting scene, the seed, the profile as it was at the start, and every input event fed to
// the engine as the runner's own steps, at the frame it arrived (`frames` in between). Scene
// loads the game performs are not steps: they follow from the input. With checks, every
// second of game time also gets a `dump` of a few state values and an `expect` that the
// replay finds them again.
#include <cstdint>
#include <string>

#include "app/sim/common.h"
#include "engine/ui/input.h"

namespace kostka {
class ProfileStore;
class World;
}  // namespace kostka

namespace kostka::app {

class SessionRecorder {
 public:
  // False with `error` set when FILE cannot be written or is not a regular file (a pipe, a
  // folder); nothing is recorded then. FILE itself is not touched yet.
  bool open(const std::string& file, bool checks, std::string& error);
  bool active() const { return !file_.empty(); }
  // Whether a frame has run since start(): before that, write() leaves FILE as it was.
  bool recorded() const { return frame_ > 0 || !steps_.empty(); }

  // Before the first scene loads: the seed, the profile and the screen as they are now.
  void start(uint64_t seed, const ProfileStore& profile, float screenWidth, float screenHeight);
  // The scene the session starts in (after it loaded).
  void startScene(const std::string& scene) { scene_ = scene; }
  // An input event fed before the next frame.
  void fed(const FedInput& e);
  // The screen after events: a resize becomes a step.
  void screen(float width, float height);
  // After each game frame.
  void frameDone(World& world);
  // Writes the file (nothing before the first frame); false with `error` set when it cannot be
  // written. Also called every few seconds of game time, so a session that ends in a crash
  // keeps most of its record.
  bool write(std::string& error);

 private:
  void step(sim::Json step);
  void flushFrames();
  void check(World& world);

  std::string file_;
  bool checks_ = false;
  uint64_t seed_ = 0;
  std::string scene_;
  sim::Json profile_ = sim::Json::object();
  sim::Json steps_ = sim::Json::array();
  float screenWidth_ = 0, screenHeight_ = 0;
  int64_t frame_ = 0;       // game frames run
  int64_t unrecorded_ = 0;  // frames since the last step
  std::vector<std::string> scenesSeen_;
};

}  // namespace kostka::app
