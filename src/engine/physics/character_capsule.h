#pragma once
// The character capsule: an upright capsule moved by the game, not by forces. It slides along
// walls, climbs steps up to its step offset, stands on floors and slopes up to its slope limit
// and never passes through static or kinematic colliders. It is a collider too: rays hit it,
// triggers notice it and dynamic bodies bounce off it.
// Scene fields: "radius" (0.5), "height" (2, end to end), "center" ([0, 1, 0]),
// "stepOffset" (0.3), "slopeLimit" (45 degrees), "skinWidth" (0.02).
#include "engine/physics/collider.h"

namespace kostka {

// What the last move touched.
enum CollisionFlags : int {
  CollidedNone = 0,
  CollidedSides = 1 << 0,
  CollidedAbove = 1 << 1,
  CollidedBelow = 1 << 2,
};

class CharacterCapsule : public Collider {
 public:
  CharacterCapsule();

  // Moves by a displacement, sliding along what is in the way; returns what it touched.
  int move(Vec3 displacement);
  // Moves at a horizontal velocity (units per second) for the current step (the physics step
  // inside physicsStep, else the frame), with the engine's gravity pulling it down while it
  // is in the air. Returns whether it stands on the ground.
  bool simpleMove(Vec3 velocity);

  // Whether it stands on the ground now: the last move's answer while the capsule is where that
  // move left it, else (its position was set directly: a lift, a teleport) a look beneath it.
  bool isGrounded() const;
  int collisionFlags() const { return flags_; }
  // The velocity of the last move.
  Vec3 velocity() const { return velocity_; }

  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  float stepOffset() const { return stepOffset_; }
  void setStepOffset(float s) { stepOffset_ = s < 0 ? 0 : s; }
  float slopeLimit() const { return slopeLimit_; }
  void setSlopeLimit(float degrees) { slopeLimit_ = clamp(degrees, 0.0f, 90.0f); }
  float skinWidth() const { return skinWidth_; }
  void setSkinWidth(float w) { skinWidth_ = clamp(w, 0.001f, 0.5f); }

 protected:
  std::unique_ptr<btCollisionShape> makeShape(Vec3 scale, ColliderShape& info) override;

 private:
  struct Sweep;
  bool sweep(Vec3 from, Vec3 motion, Sweep& hit) const;
  Vec3 recover(Vec3 center) const;
  void place(Vec3 center);
  Vec3 capsuleCenter() const;
  bool groundBelow(Vec3 center) const;

  float radius_ = 0.5f, height_ = 2.0f;
  float stepOffset_ = 0.3f, slopeLimit_ = 45.0f, skinWidth_ = 0.02f;
  bool grounded_ = false;
  uint64_t movedVersion_ = 0;  // the transform's version when the last move placed it
  int flags_ = 0;
  Vec3 velocity_;
  float fallSpeed_ = 0;
};

}  // namespace kostka
