// Pictures of a headless world for tools (the scenario runner's --render): a GL context with
// no window or display (EGL without a surface), a framebuffer of the picture's size, and the
// same frame drawer as the game window.
#include <memory>

#include "engine/log.h"
#include "engine/offscreen.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/gl_context.h"
#include "engine/world.h"

namespace kostka {
namespace {

class GlOffscreen : public OffscreenRenderer {
 public:
  bool open(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
      error = fmt::format("picture size {}x{} is out of range", width, height);
      return false;
    }
    if (!context_.open(&error)) return false;
    if (!target_.create(width, height, &error)) return false;
    drawer_ = std::make_unique<FrameDrawer>();
    return drawer_->init(&error);
  }

  bool capture(World& world, const std::filesystem::path& png, std::string& error) override {
    context_.makeCurrent();
    target_.bind();
    drawer_->draw(world, target_.width(), target_.height(), world.clock().time);
    auto pixels = readPixels(0, 0, target_.width(), target_.height());
    return writePng(png.string(), target_.width(), target_.height(), pixels, &error);
  }

  ~GlOffscreen() override {
    // GL objects go while their context is current.
    context_.makeCurrent();
    drawer_.reset();
  }

 private:
  OffscreenContext context_;
  RenderTarget target_;
  std::unique_ptr<FrameDrawer> drawer_;
};

std::unique_ptr<OffscreenRenderer> makeOffscreen(int width, int height, std::string& error) {
  auto r = std::make_unique<GlOffscreen>();
  if (!r->open(width, height, error)) return nullptr;
  return r;
}

[[maybe_unused]] const bool registered = setOffscreenFactory(&makeOffscreen);

}  // namespace
}  // namespace kostka
