#pragma once
// One whole picture of the game: the scene as each live camera sees it (in depth order, on
// its layers), the particles of the effects, the UI canvases and the overlay on top. The game
// window and offscreen pictures both draw through it.
#include <string>

#include "engine/render/gl_scene.h"
#include "engine/render/gl_ui.h"
#include "engine/ui/gui.h"

namespace kostka {

class World;
class Camera;

// The view of a camera component, for the scene drawer.
ViewSetup viewOf(const Camera& camera);

class FrameDrawer {
 public:
  // Particles fade out over this many units as they come up to the near plane of the camera.
  static constexpr float kParticleNearFade = 3.0f;

  // Needs a current GL 3.3 context; the font comes from the content folder.
  bool init(std::string* error);
  // Draws into the bound framebuffer of `width` x `height` pixels. `runOverlays`: run the
  // components' overlay hooks first (once per drawn frame).
  void draw(World& world, int width, int height, double time, bool runOverlays = true);

  SceneDrawer& scene() { return scene_; }
  UiDrawer& ui() { return ui_; }
  Gui& gui() { return gui_; }

 private:
  SceneDrawer scene_;
  UiDrawer ui_;
  Gui gui_;
  std::vector<Sprite> sprites_;
};

}  // namespace kostka
