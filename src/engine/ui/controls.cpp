/*
 * Turns presses, drags and mouse movement into movement axes and camera rotation. The joystick
 * claims one pointer, writes its offset to the world's Input as two named axes and zeroes them on
 * release. The touchpad sums drag movement under the current frame number; the rotator pulls that
 * sum through delta() and turns transforms with it, while the limiter corrects pitch separately in
 * afterFrame(). Touchpads of a world share one list, whose order decides which of them follows the
 * mouse.
 */
#include "engine/ui/controls.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/world.h"
#include "engine/world_part.h"

namespace kostka {

namespace {

struct TouchpadList {
  std::vector<Ref<Touchpad>> touchpads;  // in the order they were made
};

std::vector<Ref<Touchpad>>& touchpads(World& world) {
  return worldPart<TouchpadList>(world).touchpads;
}

}  // namespace

// --- VirtualJoystick

void VirtualJoystick::pointerDown(const PointerEvent& e) {
  if (pointer_ != kNone) return;
  UiRect* r = gameObject().component<UiRect>();
  if (!r) return;
  UiBox box = r->screenBox();
  Vec2f c = box.center();
  float screenRadius = box.width * 0.5f;
  // A set radius is in the object's own units, so the scale brings it to screen size: 50 at scale
  // 2 reaches 100. moveTo() must compute the same radius, or the press test and full deflection
  // would disagree.
  if (radius > 0) screenRadius = radius * std::abs(transform().lossyScale().x);
  // Only the circle counts, not the corners of the rectangle.
  if (Vec2f{e.position.x - c.x, e.position.y - c.y}.magnitude() > screenRadius) return;
  pointer_ = e.pointerId;
  moveTo(e.position);
}

void VirtualJoystick::dragged(const PointerEvent& e) {
  if (e.pointerId == pointer_) moveTo(e.position);
}

void VirtualJoystick::pointerUp(const PointerEvent& e) {
  if (e.pointerId == pointer_) release();
}

void VirtualJoystick::deactivated() {
  release();
}

void VirtualJoystick::moveTo(Vec3 p) {
  UiRect* r = gameObject().component<UiRect>();
  if (!r) return;
  UiBox box = r->screenBox();
  Vec2f c = box.center();
  float screenRadius = box.width * 0.5f;
  float ownRadius = r->size().x * 0.5f;
  if (radius > 0) {
    screenRadius = radius * std::abs(transform().lossyScale().x);
    ownRadius = radius;
  }
  // An empty rectangle or a zero scale would divide by zero below.
  if (screenRadius <= 0) return;
  Vec2f v = Vec2f{p.x - c.x, p.y - c.y} / screenRadius;
  float m = v.magnitude();
  // Beyond the rim only the direction counts: (1.2, 1.6) has length 2 and becomes (0.6, 0.8).
  if (m > 1) v = v / m;
  if (m < deadZone) v = {};
  value_ = v;
  // The object's id keeps this stick's share apart, so two joysticks on one axis add up instead of
  // overwriting each other.
  std::string source = fmt::format("joystick#{}", gameObject().id());
  input(world()).setAxis(horizontalAxis, v.x, source);
  input(world()).setAxis(verticalAxis, v.y, source);
  placeHandle(v, ownRadius);
}

void VirtualJoystick::placeHandle(Vec2f v, float ownRadius) {
  GameObject* h = handle.get();
  UiRect* r = gameObject().component<UiRect>();
  if (!h || !r) return;
  // The knob follows the finger from the base's centre (wherever the base's pivot is), but
  // no further than keeps the whole knob inside the base's circle.
  Vec2f centre = r->localBox().center();
  float travel = ownRadius;
  if (UiRect* hr = h->component<UiRect>()) {
    centre = centre - hr->localBox().center();
    // A base of radius 100 with a knob 40 wide leaves 80 of travel: half deflection puts the knob
    // at 50, full deflection is cut from 100 to 80. A knob wider than the base stays centred.
    travel = std::max(0.0f, ownRadius - hr->size().x * 0.5f);
  }
  Vec2f offset = v * ownRadius;
  if (float m = offset.magnitude(); m > travel) offset = offset * (travel / m);
  Vec3 l = h->transform().localPosition();
  h->transform().setLocalPosition({centre.x + offset.x, centre.y + offset.y, l.z});
}

void VirtualJoystick::release() {
  if (pointer_ == kNone && value_ == Vec2f{}) return;
  pointer_ = kNone;
  value_ = {};
  std::string source = fmt::format("joystick#{}", gameObject().id());
  // Input keeps the last value of each source, so without these zeros the movement would go on
  // after release.
  input(world()).setAxis(horizontalAxis, 0, source);
  input(world()).setAxis(verticalAxis, 0, source);
  placeHandle({}, 0);
}

// --- Touchpad

Vec2f Touchpad::delta() const {
  // Without a drag this frame, frame_ is older than the clock and the sum reads as zero, so no
  // reset is needed every frame.
  Vec2f d = frame_ == world().clock().frameCount ? gathered_ : Vec2f{};
  if (mouseLooking()) {
    Vec3 m = input(world()).mouseDelta();
    d = d + Vec2f{m.x, m.y} * sensitivity;
  }
  return d;
}

bool Touchpad::mouseLooking() const {
  if (!mouseLook || !isActiveAndEnabled() || !input(world()).mouseHeld(int(MouseButton::Secondary)))
    return false;
  // A paused game keeps its view, and the cursor stays free for the pause menu.
  if (world().clock().stopped()) return false;
  // One touchpad follows the mouse: the first one made that takes it.
  for (const Ref<Touchpad>& r : touchpads(world()))
    if (Touchpad* t = r.get(); t && t->mouseLook && t->isActiveAndEnabled()) return t == this;
  return false;
}

void Touchpad::created() {
  // Dead references go first; appending at the end keeps the creation order that mouseLooking()
  // goes by.
  std::erase_if(touchpads(world()), [](const Ref<Touchpad>& r) { return !r.get(); });
  touchpads(world()).emplace_back(this);
}

void Touchpad::pointerDown(const PointerEvent& e) {
  if (pointer_ == kNone) pointer_ = e.pointerId;
}

void Touchpad::pointerUp(const PointerEvent& e) {
  if (e.pointerId == pointer_) pointer_ = kNone;
}

// The press went to an element inside the area; its drag is handed here.
void Touchpad::dragBegan(const PointerEvent& e) {
  if (pointer_ == kNone) pointer_ = e.pointerId;
}

void Touchpad::dragEnded(const PointerEvent& e) {
  if (e.pointerId == pointer_) pointer_ = kNone;
}

void Touchpad::dragged(const PointerEvent& e) {
  if (e.pointerId != pointer_) return;
  uint64_t f = world().clock().frameCount;
  if (frame_ != f) {
    frame_ = f;
    gathered_ = {};
  }
  gathered_ = gathered_ + Vec2f{e.delta.x, e.delta.y} * sensitivity;
}

void Touchpad::frame(float) {
  lockCursor(mouseLooking());
}

void Touchpad::deactivated() {
  pointer_ = kNone;
  gathered_ = {};
  lockCursor(false);
}

void Touchpad::lockCursor(bool lock) {
  // lockedCursor_ is true only while this touchpad holds the lock. If the cursor was locked
  // already it stays false, so the later unlock call returns here.
  if (lock == lockedCursor_) return;
  // A cursor someone else locked stays locked when the look ends.
  if (lock && input(world()).cursorLocked) return;
  lockedCursor_ = lock;
  input(world()).cursorLocked = lock;
}

// --- TouchpadRotator

void TouchpadRotator::frame(float) {
  Touchpad* pad = touchpad.get();
  if (!pad) return;
  Vec2f d = pad->delta();
  if (d == Vec2f{}) return;
  GameObject* yawObject = turned ? turned.get() : &gameObject();
  // Yaw turns about the world's vertical and pitch about the object's own right axis; yaw about a
  // pitched object's own up axis would roll the view.
  yawObject->transform().rotate(Vec3::up(), d.x * yawSpeed, Space::World);
  // Dragging up looks up: a negative turn about the right axis.
  float pitch = -d.y * pitchSpeed * (invertPitch ? -1.0f : 1.0f);
  transform().rotate(Vec3::right(), pitch, Space::Self);
}

// --- RotationLimiter

void RotationLimiter::afterFrame() {
  Vec3 e = transform().localEuler();
  // Angles past 180 are read as negative, so that the clamp sees a signed pitch: 350 becomes -10
  // and passes, 290 becomes -70 and is limited to the default -60.
  float pitch = e.x > 180 ? e.x - 360 : e.x;
  float limited = clamp(pitch, minPitch, maxPitch);
  if (std::abs(limited - pitch) > 1e-4f) transform().setLocalEuler({limited, e.y, e.z});
}

KOSTKA_REGISTER(VirtualJoystick) {
  t.field("horizontalAxis", &VirtualJoystick::horizontalAxis);
  t.field("verticalAxis", &VirtualJoystick::verticalAxis);
  t.field("radius", &VirtualJoystick::radius);
  t.field("deadZone", &VirtualJoystick::deadZone);
  t.field("handle", &VirtualJoystick::handle);
}

KOSTKA_REGISTER(Touchpad) {
  t.field("sensitivity", &Touchpad::sensitivity);
  t.field("mouseLook", &Touchpad::mouseLook);
}

KOSTKA_REGISTER(TouchpadRotator) {
  t.field("touchpad", &TouchpadRotator::touchpad);
  t.field("turned", &TouchpadRotator::turned);
  t.field("yawSpeed", &TouchpadRotator::yawSpeed);
  t.field("pitchSpeed", &TouchpadRotator::pitchSpeed);
  t.field("invertPitch", &TouchpadRotator::invertPitch);
}

KOSTKA_REGISTER(RotationLimiter) {
  t.field("minPitch", &RotationLimiter::minPitch);
  t.field("maxPitch", &RotationLimiter::maxPitch);
}

}  // namespace kostka
