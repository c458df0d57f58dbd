// Offscreen pictures need no display: the render library fills the engine's offscreen seam
// with a surfaceless GL context.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/game_object.h"
#include "engine/media/particles.h"
#include "engine/offscreen.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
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
  // The boxes here are x, y, width and height. With the screen set to the picture's 1280 x 720,
  // the test looks the same numbers up as pixels.
  void overlay(Gui& gui) override {
    // Covers x 1200 to 1260 and y 20 to 60, so the pixel checked at (1230, 40) is its centre.
    gui.box({1200, 20, 60, 40}, Color{1, 0, 1, 1});
    GuiStyle style;
    style.fontSize = 30;
    style.textColor = {1, 1, 1, 1};
    gui.text({1000, 200, 260, 60}, "12345", style);
  }
};

KOSTKA_REGISTER(OverlayProbe) {}

TEST(Offscreen, DrawsTheTestSceneWithItsUi) {
  ASSERT_NE(offscreenFactory(), nullptr) << "the render library registers the offscreen seam";
  World world;
  world.resources().setRoot(std::filesystem::path(KOSTKA_SOURCE_DIR) / "tests/render/content");
  // Has to match the size given to the renderer below; otherwise the pixel positions checked would
  // no longer line up with the overlay's coordinates.
  setScreenSize(1280, 720);
  installUi(world);
  installRendering(world);
  ASSERT_TRUE(world.loadScene("UiTest"));
  world.create("Probe").add<OverlayProbe>();
  for (int i = 0; i < 3; ++i) world.step(1.0f / 60.0f);

  std::string error;
  auto renderer = offscreenFactory()(1280, 720, error);
  ASSERT_NE(renderer, nullptr) << error;
  // The picture goes through a PNG on disk because capture writes a file and Picture reads one.
  auto file = std::filesystem::temp_directory_path() / "kostka_offscreen_test.png";
  ASSERT_TRUE(renderer->capture(world, file, error)) << error;
  auto picture = testing::Picture::load(file.string());
  // Removed before the checks: the pixels are already in memory, and a failed check then leaves no
  // file behind.
  std::filesystem::remove(file);
  ASSERT_FALSE(picture.empty());
  testing::checkTestScene(picture);
  EXPECT_TRUE(testing::near(picture.at(1230, 40), 255, 0, 255, 2)) << "the overlay's box";
  auto white = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  // The counted region is exactly the caption's box: 1000 + 260 = 1260 across, 200 + 60 = 260
  // down.
  EXPECT_GT(picture.count(1000, 200, 1260, 260, white), 100) << "the overlay's text";
}

// One word in a box too narrow for it at its size, wrapped like a label's text.
class NarrowWordProbe : public Component {
 public:
  void overlay(Gui& gui) override {
    GuiStyle style;
    style.fontSize = 30;
    style.wordWrap = true;
    style.textColor = {1, 1, 1, 1};
    // The box spans 100 to 220 both ways. It is too narrow for the word but tall enough for
    // several lines at 30 px, so a broken word would have room to show its second line.
    gui.text({100, 100, 120, 120}, "FLAMETHROWER", style);
  }
};

KOSTKA_REGISTER(NarrowWordProbe) {}

TEST(Offscreen, AWordWiderThanItsBoxIsDrawnSmallerInsteadOfBroken) {
  World world;
  setScreenSize(1280, 720);
  installUi(world);
  installRendering(world);
  world.create("Probe").add<NarrowWordProbe>();
  world.step(1.0f / 60.0f);

  std::string error;
  auto renderer = offscreenFactory()(1280, 720, error);
  ASSERT_NE(renderer, nullptr) << error;
  auto file = std::filesystem::temp_directory_path() / "kostka_offscreen_word_test.png";
  ASSERT_TRUE(renderer->capture(world, file, error)) << error;
  auto picture = testing::Picture::load(file.string());
  std::filesystem::remove(file);
  ASSERT_FALSE(picture.empty());
  auto white = [](const uint8_t* c) { return c[0] > 160 && c[1] > 160 && c[2] > 160; };
  // At 30 px the word is about 230 px wide: broken, its tail would fill a second line.
  EXPECT_GT(picture.count(100, 100, 220, 134, white), 40) << "the word, on its first line";
  // Starts 34 px below the box's top, past a first line of 30 px letters. It also runs on to x =
  // 400, beyond the box, so ink spilling out sideways down there counts too.
  EXPECT_EQ(picture.count(100, 134, 400, 220, white), 0) << "no second line";
  // The box ends at x = 220; the two pixels between are slack for soft letter edges.
  EXPECT_EQ(picture.count(222, 90, 400, 134, white), 0) << "nothing past the box";
}

TEST(Offscreen, ParticlesRightAtTheCameraFadeInsteadOfFillingTheScreen) {
  World world;
  setScreenSize(1280, 720);
  installUi(world);
  installRendering(world);
  GameObject& eye = world.create("Main Camera");
  eye.tag = "MainCamera";
  // Black, so that any red measured at the centre comes from the near spark.
  eye.add<Camera>().background = {0, 0, 0, 1};
  // Makes one motionless particle at a given place. Rate 0, a burst of 1 and a maximum of 1 leave
  // a single particle, speed 0 keeps it there, and a lifetime of 100 far outlasts the one step
  // taken.
  auto spark = [&](const char* name, Vec3 at, Color colour) {
    GameObject& o = world.create(name);
    o.transform().setPosition(at);
    ParticleEffect& fx = o.add<ParticleEffect>();
    // The effect is stopped while its settings change and played afterwards, so the burst uses the
    // new values.
    fx.stop(false, true);
    fx.loop = false;
    fx.emissionRate = 0;
    fx.burst = 1;
    fx.maxParticles = 1;
    fx.lifetime = 100;
    fx.speed = 0;
    fx.size = 0.5f;
    fx.startColor = colour;
    fx.play();
  };
  spark("Blisko", {0, 0, 0.8f}, {1, 0, 0, 1});  // half a metre past the near plane
  spark("Daleko", {2, 0, 8}, {0, 1, 0, 1});
  world.step(1.0f / 60.0f);

  std::string error;
  auto renderer = offscreenFactory()(1280, 720, error);
  ASSERT_NE(renderer, nullptr) << error;
  auto file = std::filesystem::temp_directory_path() / "kostka_offscreen_spark_test.png";
  ASSERT_TRUE(renderer->capture(world, file, error)) << error;
  auto picture = testing::Picture::load(file.string());
  std::filesystem::remove(file);
  ASSERT_FALSE(picture.empty());
  // Unfaded, the near spark would be a red square over most of the screen.
  const uint8_t* centre = picture.at(640, 360);
  // Full red would read 255, so less than 40 leaves under a sixth of it.
  EXPECT_LT(centre[0], 40) << "the spark at the camera has all but faded";
  // The pixel follows from the spark's place: with a 60 degree vertical view, 360 / tan 30° is
  // about 624 px, times 2 / 8 gives 156, and 640 + 156 = 796.
  EXPECT_TRUE(testing::near(picture.at(796, 360), 0, 255, 0, 3)) << "a spark further off glows";
}

TEST(Offscreen, RefusesSizesOutOfRange) {
  std::string error;
  // Only the width is wrong, since 720 is a height the other tests use. A refusal is a null
  // renderer together with a message in error.
  EXPECT_EQ(offscreenFactory()(0, 720, error), nullptr);
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

}  // namespace
}  // namespace kostka
