#pragma once
// Keyboard, mouse, touch and named axes. The window (or a tool such as the scenario runner)
// feeds events in between frames; game code reads states. "This frame" states (pressed,
// released, mouse movement, scroll) change at the frame boundary: events fed before a frame
// are seen as happening in that frame, by its physics steps and frame hooks alike.
//
// Key names: "A".."Z", "0".."9", "Space", "Return", "Escape", "Tab", "Backspace",
// "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
// "Up", "Down", "Left", "Right", "F1".."F12".
// Axes: "Horizontal" (D / Right +1, A / Left -1), "Vertical" (W / Up +1, S / Down -1), plus
// what the virtual joystick and tools set; "Mouse X", "Mouse Y" (mouse movement this frame,
// 0.1 per pixel) and "Mouse ScrollWheel".
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/system.h"

namespace kostka {

class World;

enum class MouseButton { Primary = 0, Secondary = 1, Middle = 2 };

// One pointer change waiting for the UI system.
struct PointerInput {
  enum class Kind { Down, Move, Up };
  Kind kind = Kind::Down;
  int id = 0;
  int button = 0;
  Vec3 position;
};

// A pointer that went up this frame (immediate-mode buttons use it).
struct PointerRelease {
  int id = 0;
  Vec3 pressPosition;
  Vec3 position;
};

// One event as it was fed, for tools that watch the feed (the session recorder).
struct FedInput {
  enum class Kind {
    KeyDown,
    KeyUp,
    MouseButton,
    MouseMove,
    Scroll,
    Text,
    PointerDown,
    PointerMove,
    PointerUp,
    Axis
  };
  Kind kind = Kind::KeyDown;
  std::string name;    // the key, the typed text, the axis
  int id = 0;          // pointer
  int button = 0;      // mouse button, pointer button
  bool down = false;   // mouse button
  float x = 0, y = 0;  // position, movement; x alone: scroll amount, axis value
};

// Each world has its own (made on first use): two games in one process do not share keys.
class Input : public System {
 public:
  explicit Input(World& world) : world_(world) {}
  static Input& of(World& world);

  // --- Feeding (window, tools). Positions are screen pixels, origin bottom left.
  void keyDown(std::string_view key);
  void keyUp(std::string_view key);
  void mouseButton(int button, bool down);
  // Relative mouse movement in pixels (x right, y up).
  void mouseMove(float dx, float dy);
  void scroll(float amount);
  // Typed text for the focused input field (UTF-8).
  void text(std::string_view utf8);
  // Touches and the mouse pointer (id kMousePointer), for the UI. A mouse pointer also moves
  // the pointer position.
  void pointerDown(float x, float y, int id = 0, int button = 0);
  void pointerMove(float x, float y, int id = 0);
  void pointerUp(float x, float y, int id = 0, int button = 0);
  // A value for a named axis from a source ("direct" for tools; the joystick uses its own).
  // The axis reads the sum of its sources and its keys, clamped to [-1, 1].
  void setAxis(std::string_view name, float value, std::string_view source = "direct");
  // Forgets every state and queued event (tests, scene tools).
  void reset();
  // Sees every event fed from now on (empty: no one watches).
  void watchFeed(std::function<void(const FedInput&)> watcher) { watcher_ = std::move(watcher); }

  // --- States
  bool key(std::string_view key) const;          // held
  bool keyPressed(std::string_view key) const;   // went down this frame
  bool keyReleased(std::string_view key) const;  // went up this frame
  bool anyKey() const;
  bool anyKeyPressed() const;
  bool mouseHeld(int button) const;
  bool mousePressed(int button) const;
  bool mouseReleased(int button) const;
  float axis(std::string_view name) const;
  // The last position of the mouse or the first touch.
  Vec3 pointerPosition() const;
  Vec3 mouseDelta() const;  // pixels this frame
  float scrollDelta() const;
  int touchCount() const;
  // Text typed this frame.
  const std::string& typedText() const;
  const std::vector<PointerRelease>& pointerReleases() const;

  // Cursor wishes of the game; the window applies them.
  bool cursorVisible = true;
  bool cursorLocked = false;

  // --- For the UI system: pointer changes since the last take, in order.
  std::vector<PointerInput> takePointerEvents();
  // Applies events fed so far as a new frame when the world's frame counter moved on. Every
  // read does this, so callers need not.
  void sync() const;

 private:
  struct KeyEvent {
    std::string key;
    bool down;
  };
  void applyFrame();
  void fed(FedInput e) {
    if (watcher_) watcher_(e);
  }

  // Fed since the last frame boundary.
  std::vector<KeyEvent> queuedKeys_;
  std::vector<std::pair<int, bool>> queuedButtons_;
  Vec3 queuedDelta_;
  float queuedScroll_ = 0;
  std::string queuedText_;
  std::vector<PointerInput> pointerQueue_;

  // This frame's view.
  std::set<std::string, std::less<>> held_, pressed_, released_;
  bool buttons_[3] = {}, buttonsPressed_[3] = {}, buttonsReleased_[3] = {};
  Vec3 mouseDelta_;
  float scroll_ = 0;
  std::string typed_;
  Vec3 pointerPos_;
  std::set<int> touches_;
  std::map<int, Vec3> pressAt_;
  std::vector<PointerRelease> queuedReleases_, releases_;
  std::map<std::string, std::map<std::string, float, std::less<>>, std::less<>> axes_;
  uint64_t frame_ = ~uint64_t(0);
  World& world_;
  std::function<void(const FedInput&)> watcher_;
};

inline Input& input(World& world) {
  return Input::of(world);
}

}  // namespace kostka
