// Two games in one process: each world keeps its own input, UI, cameras, sounds, random
// numbers and pointer override, so what happens in one is never seen by the other.
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "engine/media/audio.h"
#include "engine/pointer_ray.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/world.h"

using namespace kostka;

namespace {

struct TwoWorlds : ::testing::Test {
  World a, b;
  int clicksA = 0, clicksB = 0;
  TwoWorlds() {
    setScreenSize(1280, 720);
    installUi(a);
    installUi(b);
  }
  void step() {
    a.step(1.0f / 60);
    b.step(1.0f / 60);
  }
  // A screen canvas with a button over the left half of the screen, counting its clicks.
  Button& buttonIn(World& w, int& clicks) {
    GameObject& canvas = w.create("Canvas");
    canvas.add<UiRect>();
    canvas.add<Canvas>();
    GameObject& o = w.create("Button", &canvas.transform());
    auto& r = o.add<UiRect>();
    r.anchorMin = {0, 0};
    r.anchorMax = {0.5f, 1};
    r.sizeDelta = {0, 0};
    o.add<Image>();
    Button& button = o.add<Button>();
    button.onClick.listen([&clicks] { ++clicks; });
    return button;
  }
};

TEST_F(TwoWorlds, KeysAndFramesAreEachWorldsOwn) {
  input(a).keyDown("W");
  step();
  EXPECT_TRUE(input(a).key("W"));
  EXPECT_FALSE(input(b).key("W"));
  EXPECT_FALSE(input(b).anyKey());
  // The other world's frame does not end this one's: the press is seen in a's next frame.
  input(a).keyDown("R");
  b.step(1.0f / 60);
  a.step(1.0f / 60);
  EXPECT_TRUE(input(a).keyPressed("R"));
  EXPECT_FALSE(input(b).keyPressed("R"));
  input(b).setAxis("Horizontal", 1);
  EXPECT_EQ(input(a).axis("Horizontal"), 0);
  EXPECT_EQ(input(b).axis("Horizontal"), 1);
}

TEST_F(TwoWorlds, ATapReachesTheUiOfItsOwnWorldOnly) {
  buttonIn(a, clicksA);
  buttonIn(b, clicksB);
  step();
  EXPECT_EQ(Canvas::all(a).size(), 1u);
  EXPECT_EQ(Canvas::all(b).size(), 1u);
  EXPECT_NE(Canvas::all(a)[0], Canvas::all(b)[0]);
  input(b).pointerDown(300, 300);
  input(b).pointerUp(300, 300);
  step();
  EXPECT_EQ(clicksA, 0);
  EXPECT_EQ(clicksB, 1);
  a.clear();
  EXPECT_TRUE(Canvas::all(a).empty());
  EXPECT_EQ(Canvas::all(b).size(), 1u);
}

TEST_F(TwoWorlds, TypedTextGoesToTheFieldFocusedInThatWorld) {
  GameObject& o = a.create("Line");
  o.add<UiRect>();
  InputField& field = o.add<InputField>();
  step();
  field.focus();
  EXPECT_EQ(InputField::focusedField(a), &field);
  EXPECT_EQ(InputField::focusedField(b), nullptr);
  input(b).text("ola");
  input(a).text("ala");
  step();
  EXPECT_EQ(field.text, "ala");
}

TEST_F(TwoWorlds, EachWorldHasItsOwnCamerasAndPointerOverride) {
  GameObject& ca = a.create("Cam");
  ca.tag = "MainCamera";
  Camera& camA = ca.add<Camera>();
  Camera& camB = b.create("Cam").add<Camera>();
  EXPECT_EQ(Camera::main(a), &camA);
  EXPECT_EQ(Camera::main(b), &camB);
  EXPECT_EQ(Camera::all(a).size(), 1u);
  EXPECT_TRUE(seenByAnyCamera(a, {{0, 0, 10}, {1, 1, 1}}));
  EXPECT_FALSE(seenByAnyCamera(b, {{0, 0, -10}, {1, 1, 1}}));
  setPointerRay(a, {{640, 360, 0}, {5, 5, 5}, {0, -1, 0}});
  EXPECT_TRUE(pointerRayAt(a, {640, 360, 0}));
  EXPECT_FALSE(pointerRayAt(b, {640, 360, 0}));
  ScreenRay r = camB.screenPointToRay({640, 360, 0});
  EXPECT_NEAR(r.direction.z, 1, 1e-4f) << "b's camera looks ahead, not along a's override";
}

TEST_F(TwoWorlds, SoundsAndRandomNumbersAreEachWorldsOwn) {
  AudioSource& s = a.create("Gracz").add<AudioSource>();
  s.playOnce({"strzal"});
  noteGameSound(a, 7);
  EXPECT_TRUE(takePlayedSounds(b).empty());
  EXPECT_TRUE(takeGameSounds(b).empty());
  ASSERT_EQ(takePlayedSounds(a).size(), 1u);
  EXPECT_EQ(takeGameSounds(a), std::vector<int>{7});
  // The same seed gives both the same numbers, however many the other one drew.
  a.random().setSeed(5);
  b.random().setSeed(5);
  std::vector<int> drawnA;
  for (int i = 0; i < 3; ++i) drawnA.push_back(a.random().rangeInclusive(0, 1000000));
  std::vector<int> drawnB;
  for (int i = 0; i < 3; ++i) drawnB.push_back(b.random().rangeInclusive(0, 1000000));
  EXPECT_EQ(drawnA, drawnB);
}

}  // namespace
