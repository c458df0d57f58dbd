/*
 * Draws one frame: particles become sprites, the scene is drawn once per camera in depth order,
 * and the interface goes on top. The first camera has a special role: it clears the screen, near
 * particles fade by its position, and only its pass receives the sprites.
 */
#include "engine/render/frame_drawer.h"

#include <filesystem>

#include "engine/game_object.h"
#include "engine/media/particles.h"
#include "engine/render/camera.h"
#include "engine/render/gl_api.h"
#include "engine/resources.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"

namespace kostka {

ViewSetup viewOf(const Camera& camera) {
  ViewSetup v;
  v.position = camera.transform().position();
  v.rotation = camera.transform().rotation();
  v.fieldOfView = camera.fieldOfView;
  v.nearClip = camera.nearPlane;
  v.farClip = camera.farPlane;
  v.background = camera.background;
  v.layerMask = camera.cullingMask;
  return v;
}

bool FrameDrawer::init(std::string* error) {
  if (!scene_.init(error)) return false;
  auto font = contentDir() / "fonts" / "DejaVuSans.ttf";
#ifdef KOSTKA_SHIPPED_FONTS
  // The content directory's own font wins; the shipped one is only a fallback.
  if (!std::filesystem::is_regular_file(font))
    font = std::filesystem::path(KOSTKA_SHIPPED_FONTS) / "DejaVuSans.ttf";
#endif
  return ui_.init(font.string(), error);
}

void FrameDrawer::draw(World& world, int width, int height, double time, bool runOverlays) {
  glBindVertexArray(0);
  std::vector<Camera*> cameras = Camera::all(world);
  sprites_.clear();
  const Camera* eye = cameras.empty() ? nullptr : cameras.front();
  for (ParticleEffect* effect : world.findAllOfType<ParticleEffect>())
    for (const Particle& p : effect->particles()) {
      Color c = p.color;
      // Particles fade out over the last part of their lives.
      float left = p.lifetime > 0 ? 1 - p.age / p.lifetime : 1;
      // Fading starts in the last third: at 90% of its life a particle keeps about 0.3 of its
      // alpha.
      c.a *= clamp01(left * 3);
      // And close to the eye: a blast at the camera would otherwise fill the screen with a few
      // flat squares.
      if (eye) {
        // Measured from the particle's edge rather than its centre, so large ones fade sooner.
        float d = distance(p.position, eye->transform().position()) - p.size;
        float near = clamp01((d - eye->nearPlane) / kParticleNearFade);
        c.a *= near * near;
      }
      if (c.a <= 0.004f) continue;
      sprites_.push_back({p.position, p.size, c, true});
    }

  // No scene pass runs to clear the last frame, so it is done here.
  if (cameras.empty()) {
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (Camera* camera : cameras) {
    ViewSetup view = viewOf(*camera);
    // Later cameras draw over the first one (a weapon view over the world).
    view.clearColour = first;
    scene_.draw(world, view, width, height, first ? sprites_ : std::vector<Sprite>{});
    first = false;
  }

  // Must come before ui_.draw(), which takes what the overlays put in gui_.
  if (runOverlays) drawOverlays(world, gui_);
  ui_.draw(world, runOverlays ? &gui_ : nullptr, width, height, time);
}

}  // namespace kostka
