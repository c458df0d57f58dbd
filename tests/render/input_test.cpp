// SDL's events reach the game as the engine's input: taps and clicks press UI buttons, keys
// move the axes, the right mouse button turns the touchpad, and a new window size lays the UI
// out again.
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/sdl/sdl_input.h"
#include "engine/ui/controls.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka {
namespace {

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    setScreenSize(1000, 500);
    input(world).reset();
    installUi(world);
    GameObject& canvas = world.create("Canvas");
    canvas.add<UiRect>();
    auto& c = canvas.add<Canvas>();
    c.referenceWidth = 1000;
    c.referenceHeight = 500;
    // A button in the lower right quarter: x 700..900, y 50..150 from the bottom.
    GameObject& b = world.create("Button", &canvas.transform());
    auto& rect = b.add<UiRect>();
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.pivot = {0, 0};
    rect.sizeDelta = {200, 100};
    rect.setAnchoredPosition({700, 50});
    b.add<Image>();
    b.add<Button>().onClick.listen([this] { ++clicks; });
    // The look-around area: the left half.
    GameObject& pad = world.create("Touchpad", &canvas.transform());
    auto& padRect = pad.add<UiRect>();
    padRect.anchorMin = {0, 0};
    padRect.anchorMax = {0.5f, 1};
    padRect.sizeDelta = {0, 0};
    padRect.setAnchoredPosition({0, 0});
    pad.add<Image>();
    touchpad = &pad.add<Touchpad>();
    frame();
  }
  void TearDown() override { input(world).reset(); }
  void frame() { world.step(1.0f / 60.0f); }

  static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;  // 0 to 1 across the window, from the left
    e.tfinger.y = y;  // from the top
    return e;
  }
  static SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                         Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;  // window points from the top left
    e.button.y = y;
    return e;
  }
  static SDL_Event key(Uint32 type, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }

  World world;
  SdlInputFeed feed{nullptr, world};
  Touchpad* touchpad = nullptr;
  int clicks = 0;
};

TEST_F(SdlInput, ATapOnAButtonClicksItOnce) {
  // The button's centre, 800 x 100 from the bottom left, as SDL gives touches.
  feed.handle(finger(SDL_FINGERDOWN, 42, 0.8f, 0.8f));
  // SDL's mouse copy of the same touch must not click a second time.
  feed.handle(mouse(SDL_MOUSEBUTTONDOWN, 800, 400, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
  feed.handle(mouse(SDL_MOUSEBUTTONUP, 800, 400, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
  frame();
  feed.handle(finger(SDL_FINGERUP, 42, 0.8f, 0.8f));
  frame();
  EXPECT_EQ(clicks, 1);
  // A tap beside the button does nothing.
  feed.handle(finger(SDL_FINGERDOWN, 43, 0.95f, 0.5f));
  feed.handle(finger(SDL_FINGERUP, 43, 0.95f, 0.5f));
  frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(SdlInput, AMouseClickUsesTheBottomLeftOrigin) {
  feed.handle(mouse(SDL_MOUSEBUTTONDOWN, 710, 440));  // 60 up from the bottom
  feed.handle(mouse(SDL_MOUSEBUTTONUP, 710, 440));
  frame();
  EXPECT_EQ(clicks, 1);
  feed.handle(mouse(SDL_MOUSEBUTTONDOWN, 710, 60));  // near the top: no button there
  feed.handle(mouse(SDL_MOUSEBUTTONUP, 710, 60));
  frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(SdlInput, KeysMoveTheAxesAndRepeatsAreNotPresses) {
  feed.handle(key(SDL_KEYDOWN, SDLK_w));
  feed.handle(key(SDL_KEYDOWN, SDLK_a));
  frame();
  EXPECT_EQ(input(world).axis("Vertical"), 1);
  EXPECT_EQ(input(world).axis("Horizontal"), -1);
  EXPECT_TRUE(input(world).keyPressed("W"));
  feed.handle(key(SDL_KEYDOWN, SDLK_w, true));
  feed.handle(key(SDL_KEYDOWN, SDLK_LSHIFT));
  frame();
  EXPECT_FALSE(input(world).keyPressed("W"));
  EXPECT_TRUE(input(world).key("W"));
  EXPECT_TRUE(input(world).keyPressed("LeftShift"));
  feed.handle(key(SDL_KEYUP, SDLK_w));
  feed.handle(key(SDL_KEYDOWN, SDLK_7));
  frame();
  EXPECT_EQ(input(world).axis("Vertical"), 0);
  EXPECT_TRUE(input(world).keyPressed("7"));
}

TEST_F(SdlInput, TheRightMouseButtonTurnsTheTouchpad) {
  // Pressed over the button: it looks and presses nothing.
  feed.handle(mouse(SDL_MOUSEBUTTONDOWN, 800, 400, SDL_BUTTON_RIGHT));
  frame();
  feed.afterFrame();
  EXPECT_TRUE(input(world).cursorLocked) << "relative mouse mode while looking";
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 640;
  move.motion.y = 250;
  move.motion.xrel = 40;
  move.motion.yrel = 0;
  feed.handle(move);
  frame();
  EXPECT_GT(touchpad->delta().x, 0) << "dragged right on the touchpad";
  feed.handle(mouse(SDL_MOUSEBUTTONUP, 800, 400, SDL_BUTTON_RIGHT));
  frame();
  EXPECT_FALSE(touchpad->touched());
  EXPECT_FALSE(input(world).cursorLocked);
  EXPECT_EQ(clicks, 0);
}

TEST_F(SdlInput, ANewWindowSizeLaysTheUiOutAgain) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 2000;
  e.window.data2 = 1000;
  feed.handle(e);
  frame();
  EXPECT_EQ(screenWidth(), 2000);
  EXPECT_EQ(screenHeight(), 1000);
  // The canvas scales with the screen: the button is now twice as large.
  UiBox box = world.find("Canvas/Button")->component<UiRect>()->screenBox();
  EXPECT_NEAR(box.width, 400, 1);
  feed.handle(finger(SDL_FINGERDOWN, 1, 0.8f, 0.8f));
  feed.handle(finger(SDL_FINGERUP, 1, 0.8f, 0.8f));
  frame();
  EXPECT_EQ(clicks, 1);
}

TEST(SdlKeys, TheGameSeesItsOwnKeyNames) {
  const struct {
    SDL_Keycode key;
    const char* name;
  } cases[] = {{SDLK_a, "A"},           {SDLK_z, "Z"},         {SDLK_1, "1"},
               {SDLK_KP_7, "7"},        {SDLK_SPACE, "Space"}, {SDLK_LSHIFT, "LeftShift"},
               {SDLK_RALT, "RightAlt"}, {SDLK_F12, "F12"},     {SDLK_AC_BACK, "Escape"},
               {SDLK_CAPSLOCK, ""}};
  for (auto& c : cases) EXPECT_STREQ(engineKeyName(c.key), c.name) << c.name;
}

}  // namespace
}  // namespace kostka
