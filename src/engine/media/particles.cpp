/*
 * Ages, moves and drops an effect's particles after each frame, then emits new ones while its
 * cycle runs. Play, stop and clear share one walk over the effect and those on active objects
 * below it. The playing_ flag and the cycle clock time_ together decide whether it emits, so an
 * effect that does not loop stays playing after its duration until its last particle is gone.
 */
#include "engine/media/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

template <class Fn>
void ParticleEffect::forEachEffect(bool withChildren, Fn fn) {
  fn(*this);
  if (!withChildren) return;
  // The list can hold this effect as well, which has been handled above; without the test it would
  // get its turn twice.
  for (ParticleEffect* e : gameObject().componentsInChildren<ParticleEffect>(true))
    if (e != this && e->gameObject().activeInHierarchy()) fn(*e);
}

void ParticleEffect::play(bool withChildren) {
  forEachEffect(withChildren, [](ParticleEffect& e) {
    // An effect in mid-cycle is left as it is; one past its duration starts a new cycle and keeps
    // its live particles.
    if (e.playing_ && e.isEmitting()) return;
    e.playing_ = true;
    e.time_ = 0;
    e.emitCarry_ = 0;
    e.emit(e.burst);
  });
}

void ParticleEffect::stop(bool withChildren, bool clearParticles) {
  forEachEffect(withChildren, [clearParticles](ParticleEffect& e) {
    e.playing_ = false;
    if (clearParticles) e.particles_.clear();
  });
}

void ParticleEffect::clear(bool withChildren) {
  forEachEffect(withChildren, [](ParticleEffect& e) { e.particles_.clear(); });
}

bool ParticleEffect::isEmitting() const {
  return playing_ && (loop || time_ < duration);
}

bool ParticleEffect::isAlive(bool withChildren) const {
  if (isEmitting() || !particles_.empty()) return true;
  if (!withChildren) return false;
  for (ParticleEffect* e : gameObject().componentsInChildren<ParticleEffect>(true))
    if (e != this && e->gameObject().activeInHierarchy() &&
        (e->isEmitting() || !e->particles_.empty()))
      return true;
  return false;
}

float ParticleEffect::random01() {
  // xorshift64*: the effect's own sequence, so effects never disturb the game's generator.
  seed_ ^= seed_ >> 12;
  seed_ ^= seed_ << 25;
  seed_ ^= seed_ >> 27;
  // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1, which a float
  // holds exactly.
  return float((seed_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
}

void ParticleEffect::emit(int count) {
  Vec3 origin = transform().position();
  Quat rot = transform().rotation();
  for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
    // A direction in a cone about forward.
    float yaw = random01() * 2 * kPi;
    // The square root keeps directions from crowding about the axis: a draw of 0.25 with a spread
    // of 30 tilts by 15 degrees, not 7.5.
    float tilt = std::sqrt(random01()) * spread * kDegToRad;
    Vec3 local{std::sin(tilt) * std::cos(yaw), std::sin(tilt) * std::sin(yaw), std::cos(tilt)};
    Particle p;
    p.position = origin;
    p.velocity = rot * local * (speed * (1 - clamp01(speedJitter) * random01()));
    p.lifetime = lifetime;
    p.size = size;
    p.color = startColor;
    particles_.push_back(p);
  }
}

void ParticleEffect::simulate(float dt) {
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += Vec3::down() * (gravity * dt);
    p.position += p.velocity * dt;
    const float t = p.lifetime > 0 ? clamp01(p.age / p.lifetime) : 1;
    // Worked out from the starting size each time, so the scale does not pile up: size 0.1 with
    // endSizeScale 0.5 is 0.075 at half life.
    p.size = size * (1 + (endSizeScale - 1) * t);
    if (colorOverLifetime) p.color = lerp(startColor, endColor, t);
  }
  // Done before emission, so the places freed count towards maxParticles in the same frame.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!playing_) return;
  time_ += dt;
  if (loop && duration > 0) {
    // A long frame can finish several cycles: time 2.5 with duration 1 gives two bursts and leaves
    // 0.5.
    while (time_ >= duration) {
      time_ -= duration;
      emit(burst);
    }
  }
  if (isEmitting()) {
    // Fractions are carried over: a rate of 10 at 0.016 s adds 0.16 a frame, so the seventh frame
    // emits one particle and keeps 0.12.
    emitCarry_ += emissionRate * dt;
    int n = int(emitCarry_);
    emitCarry_ -= float(n);
    emit(n);
  } else if (particles_.empty()) {
    playing_ = false;
  }
}

void ParticleEffect::activated() {
  seed_ ^= gameObject().id() * 0x9E3779B97F4A7C15ull;
  // This kind of generator never leaves zero once it is there.
  if (seed_ == 0) seed_ = 1;
  if (playOnAwake) play(false);
}

void ParticleEffect::afterFrame() {
  simulate(world().clock().frameDelta);
}

KOSTKA_REGISTER(ParticleEffect) {
  t.field("duration", &ParticleEffect::duration);
  t.field("loop", &ParticleEffect::loop);
  t.field("playOnAwake", &ParticleEffect::playOnAwake);
  t.field("emissionRate", &ParticleEffect::emissionRate);
  t.field("burst", &ParticleEffect::burst);
  t.field("maxParticles", &ParticleEffect::maxParticles);
  t.field("startColor", &ParticleEffect::startColor);
  t.field("lifetime", &ParticleEffect::lifetime);
  t.field("speed", &ParticleEffect::speed);
  t.field("spread", &ParticleEffect::spread);
  t.field("size", &ParticleEffect::size);
  t.field("gravity", &ParticleEffect::gravity);
  t.field("colorOverLifetime", &ParticleEffect::colorOverLifetime);
  t.field("endColor", &ParticleEffect::endColor);
  t.field("endSizeScale", &ParticleEffect::endSizeScale);
  t.field("speedJitter", &ParticleEffect::speedJitter);
}

}  // namespace kostka
