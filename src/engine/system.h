#pragma once
// An engine part that takes part in every frame beside the components: physics, navigation,
// input and UI, audio, animation. Systems are added to the world once, at start-up.

namespace kostka {

class GameObject;

class System {
 public:
  virtual ~System() = default;
  // Before the components' frame hooks: input, UI events.
  virtual void beforeFrame(float /*dt*/) {}
  // After the components' physicsStep hooks, once per physics step: the simulation itself.
  virtual void physicsStep(float /*dt*/) {}
  // After the components' afterFrame hooks: animation, agents, audio.
  virtual void afterFrame(float /*dt*/) {}
  // A new scene has been built and its objects told they exist.
  virtual void sceneLoaded() {}
  // An object is about to be freed.
  virtual void objectDestroyed(GameObject&) {}
};

}  // namespace kostka
