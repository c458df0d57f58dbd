/*
 * Collects raw input as it arrives and presents it to the game as a steady state per frame. Keys,
 * mouse buttons, mouse movement, scrolling, text and pointer releases wait in queues until the
 * first sync() of a later frame, when applyFrame() turns them into held, pressed and released
 * state. Pointer events go to a queue of their own, emptied by takePointerEvents(), while the
 * pointer position, touches and named axes change at once. Readers of the queued state call sync()
 * first, so it does not matter who asks first in a frame.
 */
#include "engine/ui/input.h"

#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka {

namespace {

struct KeyAxis {
  const char* axis;
  const char* plus[2];
  const char* minus[2];
};
constexpr KeyAxis kKeyAxes[] = {
    {"Horizontal", {"D", "Right"}, {"A", "Left"}},
    {"Vertical", {"W", "Up"}, {"S", "Down"}},
};
constexpr float kMouseAxisScale = 0.1f;

}  // namespace

Input& Input::of(World& world) {
  return world.standIn<Input>();
}

void Input::sync() const {
  uint64_t frame = world_.clock().frameCount;
  // The batch is applied once per frame number; a second time in the same frame would wipe the
  // pressed and released marks before other readers saw them.
  if (frame == frame_) return;
  auto* self = const_cast<Input*>(this);
  self->frame_ = frame;
  self->applyFrame();
}

void Input::applyFrame() {
  pressed_.clear();
  released_.clear();
  for (auto& e : queuedKeys_) {
    if (e.down) {
      // A repeated down for a held key is no new press. Down, down, up in one batch gives one
      // press and one release and leaves the key not held, so a quick tap is not lost.
      if (!held_.contains(e.key)) pressed_.insert(e.key);
      held_.insert(e.key);
    } else {
      if (held_.contains(e.key)) released_.insert(e.key);
      held_.erase(e.key);
    }
  }
  queuedKeys_.clear();
  for (int b = 0; b < 3; ++b) buttonsPressed_[b] = buttonsReleased_[b] = false;
  for (auto [b, down] : queuedButtons_) {
    if (down && !buttons_[b]) buttonsPressed_[b] = true;
    if (!down && buttons_[b]) buttonsReleased_[b] = true;
    buttons_[b] = down;
  }
  queuedButtons_.clear();
  mouseDelta_ = queuedDelta_;
  queuedDelta_ = {};
  scroll_ = queuedScroll_;
  queuedScroll_ = 0;
  typed_ = std::move(queuedText_);
  // A moved-from string has an unspecified value, so it is cleared before new text is appended.
  queuedText_.clear();
  releases_ = std::move(queuedReleases_);
  queuedReleases_.clear();
}

void Input::keyDown(std::string_view key) {
  fed({FedInput::Kind::KeyDown, std::string(key)});
  // Syncing before queuing applies the older batch first. What arrives now then waits for the next
  // frame, rather than showing up in this one or not depending on whether someone has read input
  // already.
  sync();
  queuedKeys_.push_back({std::string(key), true});
}

void Input::keyUp(std::string_view key) {
  fed({FedInput::Kind::KeyUp, std::string(key)});
  sync();
  queuedKeys_.push_back({std::string(key), false});
}

void Input::mouseButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  fed({FedInput::Kind::MouseButton, {}, 0, button, down});
  sync();
  queuedButtons_.push_back({button, down});
}

void Input::mouseMove(float dx, float dy) {
  fed({FedInput::Kind::MouseMove, {}, 0, 0, false, dx, dy});
  sync();
  queuedDelta_ += Vec3{dx, dy, 0};
}

void Input::scroll(float amount) {
  fed({FedInput::Kind::Scroll, {}, 0, 0, false, amount});
  sync();
  queuedScroll_ += amount;
}

void Input::text(std::string_view utf8) {
  fed({FedInput::Kind::Text, std::string(utf8)});
  sync();
  queuedText_ += utf8;
}

void Input::pointerDown(float x, float y, int id, int button) {
  fed({FedInput::Kind::PointerDown, {}, id, button, true, x, y});
  sync();
  Vec3 p{x, y, 0};
  pointerQueue_.push_back({PointerInput::Kind::Down, id, button, p});
  pressAt_[id] = p;
  if (id != kMousePointer) touches_.insert(id);
  // With several fingers down, the position stays with the first instead of jumping to each new
  // one.
  if (id == kMousePointer || touches_.size() == 1) pointerPos_ = p;
}

void Input::pointerMove(float x, float y, int id) {
  fed({FedInput::Kind::PointerMove, {}, id, 0, false, x, y});
  sync();
  Vec3 p{x, y, 0};
  pointerQueue_.push_back({PointerInput::Kind::Move, id, 0, p});
  if (id == kMousePointer || (!touches_.empty() && *touches_.begin() == id)) pointerPos_ = p;
}

void Input::pointerUp(float x, float y, int id, int button) {
  fed({FedInput::Kind::PointerUp, {}, id, button, false, x, y});
  sync();
  Vec3 p{x, y, 0};
  pointerQueue_.push_back({PointerInput::Kind::Up, id, button, p});
  auto at = pressAt_.find(id);
  // The release carries the press position too, so a button can tell a click from a drag that ends
  // on it. An up without a recorded down uses its own position for both.
  queuedReleases_.push_back({id, at != pressAt_.end() ? at->second : p, p});
  if (at != pressAt_.end()) pressAt_.erase(at);
  touches_.erase(id);
  if (id == kMousePointer || touches_.empty()) pointerPos_ = p;
}

void Input::setAxis(std::string_view name, float value, std::string_view source) {
  fed({FedInput::Kind::Axis, std::string(name), 0, 0, false, value});
  // Each source has its own value under the axis name, and a new value replaces only that source's
  // last one. It stays in force until set again, so a source must write 0 when it lets go.
  auto it = axes_.find(name);
  if (it == axes_.end()) it = axes_.emplace(std::string(name), decltype(it->second){}).first;
  auto s = it->second.find(source);
  if (s == it->second.end())
    it->second.emplace(std::string(source), value);
  else
    s->second = value;
}

void Input::reset() {
  queuedKeys_.clear();
  queuedButtons_.clear();
  queuedDelta_ = {};
  queuedScroll_ = 0;
  queuedText_.clear();
  pointerQueue_.clear();
  queuedReleases_.clear();
  releases_.clear();
  // Held keys are forgotten without counting as released, and a key up arriving later for one of
  // them reports nothing.
  held_.clear();
  pressed_.clear();
  released_.clear();
  for (int b = 0; b < 3; ++b) buttons_[b] = buttonsPressed_[b] = buttonsReleased_[b] = false;
  mouseDelta_ = {};
  scroll_ = 0;
  typed_.clear();
  pointerPos_ = {};
  touches_.clear();
  pressAt_.clear();
  axes_.clear();
  cursorVisible = true;
  cursorLocked = false;
}

bool Input::key(std::string_view k) const {
  sync();
  return held_.contains(k);
}

bool Input::keyPressed(std::string_view k) const {
  sync();
  return pressed_.contains(k);
}

bool Input::keyReleased(std::string_view k) const {
  sync();
  return released_.contains(k);
}

bool Input::anyKey() const {
  sync();
  return !held_.empty();
}

bool Input::anyKeyPressed() const {
  sync();
  return !pressed_.empty();
}

bool Input::mouseHeld(int b) const {
  sync();
  return b >= 0 && b < 3 && buttons_[b];
}

bool Input::mousePressed(int b) const {
  sync();
  return b >= 0 && b < 3 && buttonsPressed_[b];
}

bool Input::mouseReleased(int b) const {
  sync();
  return b >= 0 && b < 3 && buttonsReleased_[b];
}

float Input::axis(std::string_view name) const {
  sync();
  // Mouse axes return here and are not clamped: a movement of 20 reads as 2.
  if (name == "Mouse X") return mouseDelta_.x * kMouseAxisScale;
  if (name == "Mouse Y") return mouseDelta_.y * kMouseAxisScale;
  if (name == "Mouse ScrollWheel") return scroll_;
  float v = 0;
  // Keys typed into a focused text field are text, not movement.
  const bool typing = InputField::focusedField(world_) != nullptr;
  for (auto& k : kKeyAxes) {
    if (typing || name != k.axis) continue;
    // Either key of a pair counts once, and opposite directions cancel out. With D held and a
    // joystick at -0.4 the result is 0.6; with the joystick at 0.5 the sum of 1.5 is clamped to 1.
    // Typing silences the keys but not the other sources.
    if (held_.contains(k.plus[0]) || held_.contains(k.plus[1])) v += 1;
    if (held_.contains(k.minus[0]) || held_.contains(k.minus[1])) v -= 1;
  }
  if (auto it = axes_.find(name); it != axes_.end())
    for (auto& [source, value] : it->second) v += value;
  return clamp(v, -1, 1);
}

Vec3 Input::pointerPosition() const {
  return pointerPos_;
}

Vec3 Input::mouseDelta() const {
  sync();
  return mouseDelta_;
}

float Input::scrollDelta() const {
  sync();
  return scroll_;
}

int Input::touchCount() const {
  return int(touches_.size());
}

const std::string& Input::typedText() const {
  sync();
  return typed_;
}

const std::vector<PointerRelease>& Input::pointerReleases() const {
  sync();
  return releases_;
}

std::vector<PointerInput> Input::takePointerEvents() {
  // The caller takes over the events; a second call returns only what has arrived since.
  std::vector<PointerInput> out = std::move(pointerQueue_);
  pointerQueue_.clear();
  return out;
}

}  // namespace kostka
