/*
 * Sets up the places the renderer can draw to and moves pictures between files and GL. GlWindow
 * wraps an SDL window with its context, while OffscreenContext makes an EGL context that has no
 * surface, so a RenderTarget has to be created and bound before there is anything to draw into.
 * The texture and pixel functions work on whatever context is current, and readPixels reads the
 * framebuffer bound at that moment. In the browser build OffscreenContext::open reports failure
 * and its other methods do nothing.
 */
#include "engine/render/gl_context.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <epoxy/egl.h>
#endif
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

#include "engine/log.h"
#include "engine/render/gl_api.h"

namespace kostka {

// ---------------------------------------------------------------- window

GlWindow::~GlWindow() {
  close();
}

// The GL attributes are set before the window is created, because SDL picks the window's pixel
// format from them at that point.
bool GlWindow::open(const std::string& title, int width, int height, bool resizable, bool vsync,
                    std::string* error) {
#ifdef __EMSCRIPTEN__
  // WebGL 2: OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // With high-DPI allowed the drawable can hold more pixels than the width and height asked for,
  // so viewports should come from size() and not from the numbers passed in here.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, flags);
  if (!window_) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    // The SDL error is read before close(), so that the clean-up calls cannot replace it.
    if (error) *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    close();
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  // The swap interval belongs to the current context, so it is set after SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  return true;
}

// The context goes before the window it was made for. Nulling both makes a second call harmless,
// which matters because the destructor calls close() again after an explicit one.
void GlWindow::close() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

void GlWindow::swap() {
  if (window_) SDL_GL_SwapWindow(window_);
}

// Gives 0 x 0 when no window is open; SceneDrawer::draw returns at once on such a size.
void GlWindow::size(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

// ---------------------------------------------------------------- framebuffer

RenderTarget::~RenderTarget() {
  // A name of 0 means create() never got that far. Deleting needs the context that made the
  // objects to be current still, so a target has to go before its context does.
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteRenderbuffers(1, &colour_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
}

// Leaves the new framebuffer bound, so drawing can follow without bind(). On failure the names
// stay in the members and the destructor frees them.
bool RenderTarget::create(int width, int height, std::string* error) {
  width_ = width;
  height_ = height;
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  // Depth and stencil share one packed buffer, which is why it is attached at the combined
  // depth-stencil point below.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "the offscreen framebuffer is incomplete";
    return false;
  }
  return true;
}

void RenderTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

// ---------------------------------------------------------------- offscreen context

OffscreenContext::~OffscreenContext() {
  close();
}

#ifdef __EMSCRIPTEN__

// The page draws only into its canvas.
bool OffscreenContext::open(std::string* error) {
  if (error) *error = "no offscreen OpenGL context in the browser";
  return false;
}
void OffscreenContext::makeCurrent() {}
void OffscreenContext::close() {}

#else

bool OffscreenContext::open(std::string* error) {
  // The EGL error is formatted before close() runs, since the EGL calls in close() would overwrite
  // the code. close() frees whatever had been stored in the members by then.
  auto fail = [&](const char* what) {
    if (error)
      *error = fmt::format("no offscreen OpenGL context: {} (EGL error 0x{:x})", what,
                           unsigned(eglGetError()));
    close();
    return false;
  };
  // Support for the platform is a client extension, so it is asked for without a display, before
  // one exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return fail("the EGL library has no surfaceless platform");
  EGLDisplay d =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) return fail("no surfaceless display");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(d, &major, &minor)) return fail("cannot initialise EGL");
  // Stored only once eglInitialize has succeeded: close() takes a set display_ to mean there is
  // something to terminate.
  display_ = d;
  // EGL's bound API decides what kind of context eglCreateContext makes, so desktop GL has to be
  // chosen before that call.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("no desktop OpenGL through EGL");
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  // No config is given because the context will never have a surface, so there is no pixel format
  // to match.
  EGLContext c = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (c == EGL_NO_CONTEXT) return fail("cannot create a 3.3 core context");
  // Stored before it is made current, so that a failure in the next step still destroys it.
  context_ = c;
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) return fail("cannot make it current");
  return true;
}

void OffscreenContext::makeCurrent() {
  if (display_ && context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void OffscreenContext::close() {
  if (display_) {
    // The context is released first, because EGL puts off destroying one that is still current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  display_ = nullptr;
  context_ = nullptr;
}

#endif

// ---------------------------------------------------------------- pictures

unsigned loadTexture(const std::string& file, bool pixelated, int* width, int* height) {
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb_image expand every picture to four channels, so the upload below
  // can assume RGBA. `channels` receives the file's own count and is not used.
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
  if (!pixels) return 0;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, pixelated ? GL_NEAREST : GL_LINEAR);
  // This filter samples the smaller levels, so it depends on the glGenerateMipmap call above;
  // without them the texture would be incomplete. Pixelated textures use it too, so they are still
  // smoothed at a distance.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  stbi_image_free(pixels);
  if (width) *width = w;
  if (height) *height = h;
  return id;
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL reads bottom row first.
  std::vector<uint8_t> out(rows.size());
  // Rows are copied in reverse. With a height of 3, output row 0 comes from GL row 2, row 1 from
  // row 1 and row 2 from row 0.
  size_t stride = size_t(width) * 4;
  for (int r = 0; r < height; ++r)
    std::memcpy(&out[size_t(r) * stride], &rows[size_t(height - 1 - r) * stride], stride);
  // The window's alpha is meaningless; a picture should be opaque.
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
  // A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes. A longer vector is accepted and its tail ignored;
  // a shorter one would make the PNG writer read past the end.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    if (error) *error = "no picture to write";
    return false;
  }
  if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
    if (error) *error = fmt::format("cannot write '{}'", file);
    return false;
  }
  return true;
}

}  // namespace kostka
