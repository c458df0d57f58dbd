#pragma once
// Drawing without a window, for tools that save pictures of a headless run (the scenario
// runner's screenshots). The engine core does not draw; the render library fills this seam at
// static initialisation when it is linked:
//
//   static const bool registered = kostka::setOffscreenFactory(&makeOffscreenRenderer);
//
// Until then tools report that rendering is unavailable.
#include <filesystem>
#include <memory>
#include <string>

namespace kostka {

class World;

class OffscreenRenderer {
 public:
  virtual ~OffscreenRenderer() = default;
  // Draws the world as it stands now (scene, UI, overlays) and writes the picture as a PNG
  // file; false with `error` set when it cannot.
  virtual bool capture(World& world, const std::filesystem::path& png, std::string& error) = 0;
};

// Makes a renderer for pictures of width x height pixels; nullptr with `error` set when no
// drawing context can be had.
using OffscreenFactory = std::unique_ptr<OffscreenRenderer> (*)(int width, int height,
                                                                std::string& error);

bool setOffscreenFactory(OffscreenFactory factory);
// nullptr when no render library filled the seam.
OffscreenFactory offscreenFactory();

}  // namespace kostka
