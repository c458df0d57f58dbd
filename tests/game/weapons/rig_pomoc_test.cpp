// The rig's help texts and its orbit camera, in a small scene of their own.
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/input.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/weapons/CameraOrbit.h"

namespace kostka::game {
namespace {

using globalData::dane;

constexpr const char* kScena = R"({"objects": [
  {"name": "Pomoc", "components": [{"type": "AnimControlsInfo", "Text01": "Linia1",
                                    "Text02": "Linia2"}]},
  {"name": "Linia1", "components": [{"type": "Label", "text": "1-7"}]},
  {"name": "Linia2", "components": [{"type": "Label", "text": "TAB"}]},
  {"name": "Wskazowka", "components": [{"type": "Label"}, {"type": "DestroyText"},
                                       {"type": "BlinkingText"}]},
  {"name": "Znika", "components": [{"type": "Destroy", "lifetime": 0.5}]},
  {"name": "Cel", "position": [0, 1, 0]},
  {"name": "Sciana", "position": [0, 1, -3],
   "components": [{"type": "BoxCollider", "size": [10, 10, 0.2]}]},
  {"name": "Kamera", "euler": [10, 0, 0],
   "components": [{"type": "CameraOrbit", "target": "Cel", "distance": 2, "distanceMax": 10,
                   "CursorMode": "Locked"}]}
]})";

class RigPomoc : public ::testing::Test {
 protected:
  RigPomoc() {
    input(world).reset();
    dane::of(world).zmieniamBron = false;
    installPhysics(world);
    std::string error;
    EXPECT_TRUE(world.loadSceneFromJson("T", kScena, "test", &error)) << error;
    frames(1);
  }
  ~RigPomoc() override {
    world.clear();
    input(world).reset();
    dane::of(world).zmieniamBron = false;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(1.0f / 60);
  }
  void tap(const char* key) {
    input(world).keyDown(key);
    frames(1);
    input(world).keyUp(key);
    frames(1);
  }
  bool widac(const char* name) {
    GameObject* o = world.find(name);
    return o && o->activeSelf();
  }
  World world;
};

TEST_F(RigPomoc, HelpShowsOnAWeaponChangeAndTabTurnsItOffAndBack) {
  EXPECT_FALSE(widac("Linia1"));
  EXPECT_FALSE(widac("Linia2"));
  tap("Tab");
  EXPECT_FALSE(widac("Linia1")) << "Tab does nothing before the help was ever shown";
  ASSERT_NE(world.find("Wskazowka"), nullptr);

  dane::of(world).zmieniamBron = true;
  frames(1);
  EXPECT_TRUE(widac("Linia1"));
  EXPECT_TRUE(widac("Linia2"));
  EXPECT_EQ(world.find("Wskazowka"), nullptr) << "the hint goes at the first change";

  tap("Tab");
  EXPECT_FALSE(widac("Linia1"));
  EXPECT_EQ(world.find("Linia2"), nullptr) << "the second line is destroyed";
  tap("3");
  EXPECT_FALSE(widac("Linia1")) << "turned off, a change does not bring it back";
  tap("Tab");
  EXPECT_TRUE(widac("Linia1"));
  tap("Tab");
  EXPECT_FALSE(widac("Linia1"));
}

TEST_F(RigPomoc, BlinkingTextAndDestroyKeepTheirTimes) {
  Label* napis = world.find("Wskazowka")->component<Label>();
  frames(20);  // 21 frames in: past 0.33 s
  EXPECT_TRUE(world.find("Znika"));
  frames(10);  // past 0.5 s
  EXPECT_EQ(world.find("Znika"), nullptr);
  frames(30);  // past 1 s: hidden, and the timer starts again
  EXPECT_FALSE(napis->enabled());
  frames(20);  // 1.35 s: still hidden
  EXPECT_FALSE(napis->enabled());
  frames(12);  // past 1.5 s: shown
  EXPECT_TRUE(napis->enabled());
  frames(30);  // past 2 s: hidden again
  EXPECT_FALSE(napis->enabled());
}

TEST_F(RigPomoc, OrbitCameraCirclesItsTargetAndStopsShortOfWalls) {
  auto& kamera = *world.find("Kamera");
  EXPECT_TRUE(input(world).cursorLocked);
  EXPECT_FALSE(input(world).cursorVisible);
  // Behind the target at the set distance, looking at it from 10 degrees above.
  Vec3 p = kamera.transform().position();
  EXPECT_NEAR((p - Vec3{0, 1, 0}).magnitude(), 2, 1e-3f);
  EXPECT_LT(p.z, 0);
  EXPECT_GT(p.y, 1);

  // The wheel backs off towards 10, but the wall 3 behind the target stops it.
  input(world).scroll(-2);
  frames(1);
  p = kamera.transform().position();
  EXPECT_LT((p - Vec3{0, 1, 0}).magnitude(), 3.1f);
  EXPECT_GT(p.z, -3);

  // Mouse movement to the right turns it round the target, keeping the pitch within limits.
  input(world).mouseMove(50, -400);
  frames(1);
  auto* orbita = kamera.component<CameraOrbit>();
  Vec3 katy = kamera.transform().euler();
  EXPECT_GT(katy.y, 1);
  EXPECT_NEAR(katy.x, orbita->yMaxLimit, 1e-2f);
}

}  // namespace
}  // namespace kostka::game
