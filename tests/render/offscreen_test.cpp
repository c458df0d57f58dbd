// Offscreen pictures need no display: the render library fills the engine's offscreen seam
// with a surfaceless GL context.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/game_object.h"
#include "engine/offscreen.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"
#include "render/picture.h"

namespace kostka {
namespace {

// Draws a box and a caption in the overlay, in the overlay's top-left coordinates.
class OverlayProbe : public Component {
 public:
  void overlay(Gui& gui) override {
    // Covers x 1200 to 1260 and y 20 to 60, so its centre is (1230, 40), the pixel the test reads
    // back.
    gui.box({1200, 20, 60, 40}, Color{1, 0, 1, 1});
    GuiStyle style;
    style.fontSize = 30;
    style.textColor = {1, 1, 1, 1};
    // The same area, x 1000 to 1260 and y 200 to 260, is searched for white pixels later; move
    // both together.
    gui.text({1000, 200, 260, 60}, "12345", style);
  }
};

KOSTKA_REGISTER(OverlayProbe) {}

TEST(Offscreen, DrawsTheTestSceneWithItsUi) {
  ASSERT_NE(offscreenFactory(), nullptr) << "the render library registers the offscreen seam";
  World world;
  world.resources().setRoot(std::filesystem::path(KOSTKA_SOURCE_DIR) / "tests/render/content");
  // Matches the size asked of the renderer below, so overlay coordinates can be used directly as
  // picture pixels.
  setScreenSize(1280, 720);
  installUi(world);
  installRendering(world);
  ASSERT_TRUE(world.loadScene("UiTest"));
  world.create("Probe").add<OverlayProbe>();
  for (int i = 0; i < 3; ++i) world.step(1.0f / 60.0f);

  std::string error;
  auto renderer = offscreenFactory()(1280, 720, error);
  ASSERT_NE(renderer, nullptr) << error;
  auto file = std::filesystem::temp_directory_path() / "kostka_offscreen_test.png";
  ASSERT_TRUE(renderer->capture(world, file, error)) << error;
  auto picture = testing::Picture::load(file.string());
  // The pixels are already in memory, so a failed check below leaves no file behind.
  std::filesystem::remove(file);
  ASSERT_FALSE(picture.empty());
  testing::checkTestScene(picture);
  EXPECT_TRUE(testing::near(picture.at(1230, 40), 255, 0, 255, 2)) << "the overlay's box";
  // Blended glyph edges at 200 or darker in any channel are not counted as ink.
  auto white = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  EXPECT_GT(picture.count(1000, 200, 1260, 260, white), 100) << "the overlay's text";
}

// Zero width beside a valid height is enough for refusal, which comes as a null renderer plus a
// message in the error string.
TEST(Offscreen, RefusesSizesOutOfRange) {
  std::string error;
  EXPECT_EQ(offscreenFactory()(0, 720, error), nullptr);
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

}  // namespace
}  // namespace kostka
