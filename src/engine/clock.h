#pragma once
// Game time: a frame step and a fixed physics step run from an accumulator.
#include <cstdint>

namespace kostka {

struct Clock {
  static constexpr float kPhysicsStep = 0.02f;

  double time = 0;           // game seconds since the world started
  double sceneLoadTime = 0;  // game time at which the active scene loaded
  float frameDelta = 0;      // length of the current frame
  uint64_t frameCount = 0;   // frames begun so far
  bool inPhysicsStep = false;
  double accumulator = 0;
  // Game seconds per real second. At 0 the game is paused: time, physics, scheduled calls and
  // routines stand still, while frame hooks still run (with a frame time of 0) so that the
  // user interface answers.
  float timeScale = 1;
  // Full-screen interruptions (an advertisement) that hold game time still whatever timeScale
  // says, as a pause does; each one that holds adds 1 and takes it away when it ends.
  int timeHolds = 0;
  // The frame's length in real time, also while the game is paused or held (for what plays
  // over a paused game, such as an advertisement's countdown).
  float realDelta = 0;

  // The step of the hook being run: the physics step inside physicsStep, else the frame's.
  float delta() const { return inPhysicsStep ? kPhysicsStep : frameDelta; }
  // Game time stands still: paused or held.
  bool stopped() const { return timeScale <= 0 || timeHolds > 0; }
  double sinceSceneLoad() const { return time - sceneLoadTime; }
};

// Times within this of each other count as equal, so that waits of whole frames are exact.
constexpr double kTimeEpsilon = 1e-6;

}  // namespace kostka
