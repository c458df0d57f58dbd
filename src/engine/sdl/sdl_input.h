#pragma once
// SDL's events as the engine's input: keys by the engine's key names, the mouse as the mouse
// pointer, fingers as touches numbered from 0, typed text, and the window's size as the UI's
// screen size. Screen points are drawable pixels with the origin at the bottom left.
//
// For desktop players the right mouse button looks around (and aims): it is a mouse button
// only, never a pointer on the UI, so it presses no button and places no block; the touchpad
// turns the view with the mouse's movement while it is held (engine/ui/controls.h) and asks for
// relative mouse mode, which afterFrame applies.
#include <SDL.h>

#include <map>

#include "engine/math.h"

namespace kostka {

class World;

class SdlInputFeed {
 public:
  // `window` may be null (tests): pixels are then window points and sizes come from events.
  SdlInputFeed(SDL_Window* window, World& world) : window_(window), world_(world) {}

  // False when the player closed the window.
  bool handle(const SDL_Event& e);
  // Sets the UI's screen size from the window's drawable size.
  void resized();
  // After a frame: text entry follows the focused input field, the cursor the game's wishes.
  void afterFrame();

 private:
  float pixelScale() const;
  Vec3 point(float x, float y) const;
  int fingerId(SDL_FingerID f, bool down);

  SDL_Window* window_;
  World& world_;
  std::map<SDL_FingerID, int> fingers_;
  bool cursorLocked_ = false;
};

// The engine's key name for an SDL key ("A", "7", "Space", "LeftShift", ...); empty for keys
// the game does not use.
const char* engineKeyName(SDL_Keycode key);

}  // namespace kostka
