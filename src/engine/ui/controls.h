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

// A touch area that gathers drag movement for looking around. A press on the area itself looks
// from its first movement; a press on an element inside it (the building surface) keeps its taps
// and holds and becomes a look once it drags past the UI's drag threshold.
//
// On the desktop the mouse looks too: while the secondary button is held, the mouse's movement
// counts as a drag of the first active touchpad, wherever the cursor is, and the cursor is
// locked (relative mouse mode) so that turning does not stop at the window's edge. While game
// time stands still (paused) the mouse does not look.
class Touchpad : public Component {
 public:
  float sensitivity = 1;
  bool mouseLook = true;  // the secondary mouse button held looks with this touchpad

  // Movement this frame in pixels times the sensitivity.
  Vec2f delta() const;
  bool touched() const { return pointer_ != kNone; }
  // The mouse is looking with this touchpad this frame.
  bool mouseLooking() const;

  void created() override;
  void pointerDown(const PointerEvent&) override;
  void pointerUp(const PointerEvent&) override;
  void dragBegan(const PointerEvent&) override;
  void dragged(const PointerEvent&) override;
  void dragEnded(const PointerEvent&) override;
  void frame(float dt) override;
  void deactivated() override;

 private:
  static constexpr int kNone = -1000;
  void lockCursor(bool lock);
  Vec2f gathered_;
  uint64_t frame_ = 0;
  int pointer_ = kNone;
  bool lockedCursor_ = false;  // this touchpad locked it (and was not locked before)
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
