#pragma once
// Draws the UI model over the scene with OpenGL: every live canvas in sort order (images,
// labels, the buttons' pressed and disabled tints, input field carets; world-space canvases
// through the main camera), then the overlay's commands. Dear ImGui's draw lists do the
// shapes and the text; the font is a TrueType file from the content folder.
#include <map>
#include <string>
#include <vector>

#include "engine/ui/ui_types.h"

struct ImGuiContext;
struct ImDrawList;
struct ImFont;
struct ImDrawData;

namespace kostka {

class World;
class Gui;
class GameObject;
class Camera;

class UiDrawer {
 public:
  UiDrawer();
  ~UiDrawer();
  UiDrawer(const UiDrawer&) = delete;
  UiDrawer& operator=(const UiDrawer&) = delete;

  // Needs a current GL context. False with `error` set when the font or the shaders fail.
  bool init(const std::string& fontFile, std::string* error);
  // Draws over what is in the framebuffer, whose size is `width` x `height` pixels; the UI's
  // screen size (setScreenSize) is stretched over it. `overlay` may be null; `time` blinks
  // the caret.
  void draw(World& world, const Gui* overlay, int width, int height, double time);
  // Draw calls of the last draw().
  int drawCalls() const { return drawCalls_; }

 private:
  struct Clip {
    float x0, y0, x1, y1;
  };
  void drawTree(World& world, GameObject& o, const Camera* camera, bool worldSpace, double time,
                bool root);
  void drawText(const std::string& text, float size, TextAlign align, bool wrap, UiBox box,
                Color colour, float* caretX = nullptr, float* caretY = nullptr);
  void drawOverlay(World& world, const Gui& gui);
  unsigned picture(World& world, const std::string& name);
  void render(ImDrawData* data, int width, int height);
  // Points the vertex attributes at the vertex buffer from `firstVertex` on.
  void pointAttributes(unsigned firstVertex);

  ImGuiContext* context_ = nullptr;
  ImFont* font_ = nullptr;
  ImDrawList* list_ = nullptr;
  float height_ = 0;  // of the screen, to turn the UI's upward y into the draw lists' downward
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, fontTexture_ = 0, white_ = 0;
  int uProjection_ = -1, uTexture_ = -1;
  std::map<std::string, unsigned> pictures_;
  int drawCalls_ = 0;
};

}  // namespace kostka
