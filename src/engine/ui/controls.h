#pragma once
// Touch controls: the on-screen joystick that feeds the movement axes, the touchpad area for
// looking around, and the rotator that turns a camera rig with it.
#include <string>

#include "engine/component.h"
#include "engine/ui/ui_types.h"

namespace kostka {

// Drag inside its circle to move; the axes follow the knob's offset, -1 to 1. The knob stays
// inside the base and goes back to its centre on release.
class VirtualJoystick : public Component {
 public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float radius = 0;        // in own units; 0: half the rectangle's width
  float deadZone = 0;      // below this length the axes read 0
  Ref<GameObject> handle;  // the knob, moved with the drag

  Vec2f value() const { return value_; }
  bool held() const { return pointer_ != kNone; }

  void pointerDown(const PointerEvent&) override;
  void pointerUp(const PointerEvent&) override;
  void dragged(const PointerEvent&) override;
  void deactivated() override;

 private:
  static constexpr int kNone = -1000;
  void moveTo(Vec3 screenPoint);
  void release();
  void placeHandle(Vec2f value, float ownRadius);
  Vec2f value_;
  int pointer_ = kNone;
};

// A touch area that gathers drag movement for looking around.
class Touchpad : public Component {
 public:
  float sensitivity = 1;

  // Movement this frame in pixels times the sensitivity.
  Vec2f delta() const;
  bool touched() const { return pointer_ != kNone; }

  void pointerDown(const PointerEvent&) override;
  void pointerUp(const PointerEvent&) override;
  // A press on an element inside the area (the building surface) goes to that element; once
  // it becomes a drag, the drag is the touchpad's.
  void dragBegan(const PointerEvent&) override;
  void dragged(const PointerEvent&) override;
  void dragEnded(const PointerEvent&) override;
  void deactivated() override;

 private:
  static constexpr int kNone = -1000;
  Vec2f gathered_;
  uint64_t frame_ = 0;
  int pointer_ = kNone;
};

// Turns this object (the camera rig's origin) up and down and `turned` about the vertical
// axis with a touchpad's movement.
class TouchpadRotator : public Component {
 public:
  Ref<Touchpad> touchpad;
  Ref<GameObject> turned;  // empty: this object turns about the vertical axis too
  float yawSpeed = 0.2f;   // degrees per pixel
  float pitchSpeed = 0.2f;
  bool invertPitch = false;

  void frame(float dt) override;
};

// Keeps this object's pitch (local rotation about x) within limits.
class RotationLimiter : public Component {
 public:
  float minPitch = -60;
  float maxPitch = 60;

  void afterFrame() override;
};

}  // namespace kostka
