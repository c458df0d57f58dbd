#pragma once
// The projectile of the vehicle weapons in a match. As a rocket it wanders (turning slowly
// about its own up axis) for `WanderTime` seconds, then homes on the point its launch ray hit.
// As a bullet (`naboj`) it flies straight. Either way it moves at `MissileSpeed` along its nose
// and reports what it flies into through the hit path (`traf`, weapon "rakieta" or "naboj"): a
// player (its owner takes the hit), a vehicle (a heavy hit: "hpMaszyna" 1) and creatures (taken
// over and "atakowany", flying on). Only the copy this client launched reports; the others
// only fly.
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics/layer_mask.h"

namespace kostka {
class Collider;
}

namespace kostka::game {

class MissileScript : public Component {
 public:
  float MissileSpeed = 20;
  float MissileSteering = 1.5f;
  float WanderSteering = 1.5f;
  float WanderTime = 1;
  bool EndWandering = false;
  Vec3 TargetPos;
  LayerMask layerMask = LayerMask::layer(10);
  bool naboj = false;

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;

 private:
  bool zglasza() const;
  void koniec(Collider& other);
  float lot_ = 0;  // seconds since the first frame
  bool pierwszaKlatka_ = true;
  bool koniec_ = false;
  std::vector<Ref<Collider>> trafione_;  // what this projectile has reported already
};

}  // namespace kostka::game
