#pragma once
// The immediate-mode overlay. Components draw in overlay(Gui&) every drawn frame; the Gui
// records commands that the renderer draws (and tests read). Coordinates are pixels from the
// top left corner of the screen, y growing downwards, as in most immediate-mode GUIs.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_types.h"

namespace kostka {

class World;

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

struct GuiStyle {
  float fontSize = 14;
  Color textColor{1, 1, 1, 1};
  TextAlign align = TextAlign::TopLeft;
  bool wordWrap = false;
  Color background{0, 0, 0, 0};  // boxes and buttons behind the text
};

struct GuiCommand {
  enum class Kind { Box, Text, Button, Picture };
  Kind kind = Kind::Box;
  GuiRect rect;
  std::string text;         // text, button caption
  std::string picture;      // pictures
  Color color{1, 1, 1, 1};  // box fill, picture tint
  GuiStyle style;
};

class Gui {
 public:
  // Starts a pass over a screen of this size: forgets the previous commands. `releases` are
  // the pointers that went up this frame, which buttons answer.
  void begin(float screenWidth, float screenHeight, std::vector<PointerRelease> releases = {});
  float width() const { return width_; }
  float height() const { return height_; }

  void box(GuiRect r, Color fill);
  void box(GuiRect r, const GuiStyle& style, std::string_view text = {});
  void picture(GuiRect r, std::string_view picture, Color tint = {1, 1, 1, 1});
  void text(GuiRect r, std::string_view text, const GuiStyle& style = {});
  // True when a pointer was released over the button this frame after going down on it.
  bool button(GuiRect r, std::string_view caption, const GuiStyle& style = {});

  const std::vector<GuiCommand>& commands() const { return commands_; }
  void clear() { commands_.clear(); }

 private:
  float width_ = 1280, height_ = 720;
  std::vector<PointerRelease> releases_;
  std::vector<GuiCommand> commands_;
};

// Runs every live overlay hook of the world into `gui`, after begin() with the screen size.
void drawOverlays(World& world, Gui& gui);

}  // namespace kostka
