#pragma once
// Where drawing goes: a game window with an OpenGL 3.3 core context (SDL2), or a context with
// no window at all (EGL without a surface, as Mesa offers it) drawing into a framebuffer of
// its own. Plus reading the drawn picture back and writing it as a PNG file.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace kostka {

class GlWindow {
 public:
  GlWindow() = default;
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Opens the window (SDL's video must be initialised). False with `error` set when there is
  // no display or no GL 3.3 context.
  bool open(const std::string& title, int width, int height, bool resizable, bool vsync,
            std::string* error);
  void close();
  void swap();
  SDL_Window* window() const { return window_; }
  // The drawable size in pixels.
  void size(int& width, int& height) const;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

// A framebuffer with colour and depth, for drawing offscreen.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  bool create(int width, int height, std::string* error);
  void bind() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  unsigned framebuffer_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

class OffscreenContext {
 public:
  OffscreenContext() = default;
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;
  // Needs no display. False with `error` set when the GL library offers no such context.
  bool open(std::string* error);
  void makeCurrent();
  void close();

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
};

// Loads a picture file (PNG, JPEG, ...) into a GL texture; 0 when it cannot be read.
// `pixelated`: nearest filtering up close, for blocky textures.
unsigned loadTexture(const std::string& file, bool pixelated, int* width = nullptr,
                     int* height = nullptr);

// The pixels of the bound framebuffer's part (x, y, width, height), RGBA, top row first.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);
// Writes RGBA pixels, top row first. False with `error` set when the file cannot be written.
bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error);

}  // namespace kostka
