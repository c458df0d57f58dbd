#pragma once
// Particle effects: emission over a duration (or looping), simulated on the CPU so the game
// can ask whether an effect is still alive and the renderer can draw the particles as
// billboards. Emission uses the effect's own random sequence, not the game's generator.
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace kostka {

struct Particle {
  Vec3 position;  // world space
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Color color{1, 1, 1, 1};
};

class ParticleEffect : public Component {
 public:
  float duration = 1;  // seconds of emission per cycle
  bool loop = true;
  bool playOnAwake = true;
  float emissionRate = 10;  // particles per second
  int burst = 0;            // particles emitted at once when a cycle starts
  int maxParticles = 200;
  Color startColor{1, 1, 1, 1};
  float lifetime = 1;  // seconds
  float speed = 1;     // along the object's forward axis, spread in a cone
  float spread = 25;   // cone half-angle in degrees
  float size = 0.1f;
  float gravity = 0;  // downward acceleration
  // Over its life a particle can turn from startColor to endColor (a flash that cools into
  // smoke) and grow or shrink to endSizeScale times its size.
  bool colorOverLifetime = false;
  Color endColor{1, 1, 1, 1};
  float endSizeScale = 1;
  // Each particle's speed is taken down by up to this fraction at random, so a burst fills a
  // ball rather than a thin shell.
  float speedJitter = 0;

  // Starts emitting (children too, unless told otherwise).
  void play(bool withChildren = true);
  // Stops emitting; live particles fade out unless `clearParticles`.
  void stop(bool withChildren = true, bool clearParticles = false);
  void clear(bool withChildren = true);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const;
  // Emitting or with live particles, here or (withChildren) in any child effect.
  bool isAlive(bool withChildren = true) const;
  const std::vector<Particle>& particles() const { return particles_; }
  int particleCount() const { return int(particles_.size()); }
  // Seconds since the current cycle started.
  float time() const { return time_; }

  // Moves the simulation on; the effect does it after every frame.
  void simulate(float dt);

  void activated() override;
  void afterFrame() override;

 private:
  template <class Fn>
  void forEachEffect(bool withChildren, Fn fn);
  void emit(int count);
  float random01();
  std::vector<Particle> particles_;
  bool playing_ = false;
  float time_ = 0;
  float emitCarry_ = 0;
  uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace kostka
