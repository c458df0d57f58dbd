/*
 * Turns SDL events into calls on the world's Input, and applies the state the game asks for back
 * to SDL. handle takes one event at a time: keys go through engineKeyName, mouse positions through
 * point, and fingers through fingerId, which holds a small number for each finger until it lifts.
 * afterFrame works the other way, reading the focused field and the cursor wishes after the
 * frame's logic has run. The two share cursorLocked_, the mode last applied to SDL, which decides
 * whether mouse motion also moves the pointer.
 */
#include "engine/sdl/sdl_input.h"

#include <string>

#include "engine/game_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka {
namespace {

// Side buttons and others beyond right and middle count as the primary button.
int mouseButton(Uint8 b) {
  if (b == SDL_BUTTON_RIGHT) return int(MouseButton::Secondary);
  if (b == SDL_BUTTON_MIDDLE) return int(MouseButton::Middle);
  return int(MouseButton::Primary);
}

}  // namespace

const char* engineKeyName(SDL_Keycode k) {
  static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                    "F7", "F8", "F9", "F10", "F11", "F12"};
  // SDL's letter codes are consecutive, so the distance from SDLK_a is the index: SDLK_d is 3 and
  // gives "D".
  if (k >= SDLK_a && k <= SDLK_z) return letters[k - SDLK_a];
  if (k >= SDLK_0 && k <= SDLK_9) return digits[k - SDLK_0];
  // On the keypad SDL puts 0 after 9, so only 1 to 9 go by distance (KP_3 gives digits[1 + 2],
  // "3"); KP_0 has its own case below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return digits[1 + (k - SDLK_KP_1)];
  if (k >= SDLK_F1 && k <= SDLK_F12) return functions[k - SDLK_F1];
  switch (k) {
    case SDLK_KP_0:
      return "0";
    case SDLK_SPACE:
      return "Space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Return";
    // A phone's back button is the game's Escape.
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return "Escape";
    case SDLK_TAB:
      return "Tab";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_LSHIFT:
      return "LeftShift";
    case SDLK_RSHIFT:
      return "RightShift";
    case SDLK_LCTRL:
      return "LeftControl";
    case SDLK_RCTRL:
      return "RightControl";
    case SDLK_LALT:
      return "LeftAlt";
    case SDLK_RALT:
      return "RightAlt";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    default:
      // Empty rather than null, so that handle can test the first character.
      return "";
  }
}

bool SdlInputFeed::handle(const SDL_Event& e) {
  Input& in = input(world_);
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const char* name = engineKeyName(e.key.keysym.sym);
      if (!*name) break;
      bool down = e.type == SDL_KEYDOWN;
      if (e.key.repeat) {
        // Held Backspace keeps deleting in a text field; other keys are just held.
        if (down && std::string_view(name) == "Backspace") {
          // The release makes the repeat arrive as a new press instead of a second down of a held
          // key.
          in.keyUp(name);
          in.keyDown(name);
        }
        break;
      }
      down ? in.keyDown(name) : in.keyUp(name);
      break;
    }
    case SDL_TEXTINPUT:
      in.text(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // A touch also arrives as a finger event; its copy as a mouse click is dropped.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int b = mouseButton(e.button.button);
      Vec3 p = point(float(e.button.x), float(e.button.y));
      in.mouseButton(b, down);
      if (b == int(MouseButton::Secondary)) break;
      if (down)
        in.pointerDown(p.x, p.y, kMousePointer, b);
      else
        in.pointerUp(p.x, p.y, kMousePointer, b);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      float s = pixelScale();
      // SDL's y grows downwards, hence the minus: a yrel of -10 at scale 2 becomes 20 upwards.
      Vec3 moved{float(e.motion.xrel) * s, -float(e.motion.yrel) * s, 0};
      in.mouseMove(moved.x, moved.y);
      Vec3 p = point(float(e.motion.x), float(e.motion.y));
      // In relative mode the cursor stands still; only the movement counts.
      if (!cursorLocked_) in.pointerMove(p.x, p.y, kMousePointer);
      break;
    }
    case SDL_MOUSEWHEEL:
      in.scroll(float(e.wheel.y));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window measured from the top left: y 0.25 on a
      // screen 1000 high gives 750.
      float x = e.tfinger.x * screenWidth(), y = (1 - e.tfinger.y) * screenHeight();
      // Only a finger going down may get a new number; a motion or lift of an unknown finger gives
      // -1 and is dropped.
      int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN) in.pointerDown(x, y, id);
      if (e.type == SDL_FINGERMOTION) in.pointerMove(x, y, id);
      if (e.type == SDL_FINGERUP) {
        in.pointerUp(x, y, id);
        // Erased after pointerUp, so the number stays taken until the touch has ended.
        fingers_.erase(e.tfinger.fingerId);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (window_)
          resized();
        else
          setScreenSize(float(e.window.data1), float(e.window.data2));
      }
      break;
    default:
      break;
  }
  return true;
}

void SdlInputFeed::resized() {
  if (!window_) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  setScreenSize(float(w), float(h));
}

void SdlInputFeed::afterFrame() {
  bool typing = InputField::focusedField(world_) != nullptr;
  // SDL is called only when its state differs from the wanted one; on phones this call may bring
  // up the on-screen keyboard.
  if (typing != bool(SDL_IsTextInputActive())) typing ? SDL_StartTextInput() : SDL_StopTextInput();
  if (input(world_).cursorLocked != cursorLocked_) {
    cursorLocked_ = input(world_).cursorLocked;
    SDL_SetRelativeMouseMode(cursorLocked_ ? SDL_TRUE : SDL_FALSE);
  }
  // A locked cursor stays hidden even when the game wants it visible.
  SDL_ShowCursor(input(world_).cursorVisible && !cursorLocked_ ? SDL_ENABLE : SDL_DISABLE);
}

// Drawable pixels per window point, taken from the widths and used for both axes: 1600 pixels over
// 800 points is 2. A zero width gives 1 instead of a division by zero.
float SdlInputFeed::pixelScale() const {
  if (!window_) return 1;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  return w > 0 ? float(dw) / float(w) : 1.0f;
}

// Scales first, then flips y, because screenHeight is in pixels: at scale 2 and height 1200, (100,
// 50) becomes (200, 1100).
Vec3 SdlInputFeed::point(float x, float y) const {
  float s = pixelScale();
  return {x * s, screenHeight() - y * s, 0};
}

int SdlInputFeed::fingerId(SDL_FingerID f, bool down) {
  if (auto it = fingers_.find(f); it != fingers_.end()) return it->second;
  if (!down) return -1;
  // The lowest number no other finger holds, as phones number touches.
  int id = 0;
  // Adds 1 only while the number is taken: with 0 and 2 held, 0 is taken, 1 is free, and the loop
  // ends on 1.
  for (bool taken = true; taken; id += taken ? 1 : 0) {
    taken = false;
    for (auto& entry : fingers_) taken = taken || entry.second == id;
  }
  fingers_[f] = id;
  return id;
}

}  // namespace kostka
