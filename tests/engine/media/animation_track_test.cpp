#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/media/animator.h"
#include "engine/reflection.h"
#include "engine/world.h"

using namespace kostka;

namespace {

// Anything with a colour field can be coloured by a clip (images, labels, renderers).
class Tint : public Component {
 public:
  Color color{1, 0.5f, 0.25f, 0};
};
KOSTKA_REGISTER(Tint) {
  t.field("color", &Tint::color);
}

constexpr float kFrame = 1.0f / 60;

struct TrackTest : ::testing::Test {
  World world;
  ~TrackTest() override { world.clear(); }
  // An enemy: the controller on the root, the body below it, a flash and an overlay.
  std::string load(const std::string& layers, const std::string& more = "") {
    std::string err;
    std::string scene = R"({"objects": [{"name": "Enemy", "components": [
        {"type": "AnimationController", "layers": )" +
                        layers + more + R"(}],
        "children": [{"name": "Body", "position": [0, 1, 0], "children": [{"name": "Gun"}]},
                     {"name": "Flash", "active": false},
                     {"name": "Overlay", "components": [{"type": "Tint"}]}]}]})";
    if (!world.loadSceneFromJson("T", scene, "scenes/T.json", &err)) return err;
    return {};
  }
  AnimationController& anim() { return *world.find("Enemy")->component<AnimationController>(); }
  Transform& body() { return world.find("Enemy/Body")->transform(); }
  Tint& tint() { return *world.find("Enemy/Overlay")->component<Tint>(); }
  void run(float seconds) {
    for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) world.step(kFrame);
  }
};

const char* kEnemy = R"([{"default": "Idle",
    "states": [{"name": "Idle", "loop": true},
               {"name": "die_anim", "length": 1,
                "tracks": [{"path": "Body", "property": "localEuler",
                            "keys": [[0, [0, 0, 0]], [0.5, [-90, 0, 0]]]},
                           {"path": "Body", "property": "localPosition", "ease": "easeOut",
                            "keys": [[0, [0, 1, 0]], [0.5, [0, 0.2, 0]]]},
                           {"path": "Flash", "property": "active",
                            "keys": [[0, true], [0.25, false]]},
                           {"path": "Overlay", "property": "alpha", "keys": [[0, 0], [1, 1]]}]},
               {"name": "Spin", "length": 1, "loop": true,
                "tracks": [{"path": "Body/Gun", "property": "localEuler",
                            "keys": [[0, [0, 0, 0]], [1, [0, 360, 0]]]},
                           {"path": "Body", "property": "localScale",
                            "keys": [{"time": 0, "value": 1, "ease": "step"},
                                     {"time": 0.5, "value": [2, 2, 2]}]}]}],
    "transitions": [{"from": "Idle", "to": "die_anim", "duration": 0.5,
                     "when": [{"trigger": "Die"}]}]}])";

TEST_F(TrackTest, ClipsMoveTurnShowAndColourByPath) {
  ASSERT_EQ(load(kEnemy), "");
  world.step(kFrame);
  anim().play("die_anim");
  world.step(kFrame);
  EXPECT_TRUE(world.find("Enemy/Flash")->activeSelf()) << "shown from the clip's start";
  run(0.25f - kFrame);
  // Half way to the ground: linear on the turn, eased out on the height (ahead of linear:
  // 0.2 of the drop is left, not half of it).
  EXPECT_NEAR(body().localEuler().x, 360 - 45, 1.5f);
  EXPECT_NEAR(body().localPosition().y, 0.2f + 0.8f * 0.25f, 0.03f);
  EXPECT_FALSE(world.find("Enemy/Flash")->activeSelf());
  run(1.5f);
  // The clip has ended and holds its last keys: lying, faded in, colour kept.
  EXPECT_NEAR(body().localEuler().x, 270, 1e-2f);
  EXPECT_NEAR(body().localPosition().y, 0.2f, 1e-4f);
  EXPECT_FLOAT_EQ(tint().color.a, 1);
  EXPECT_FLOAT_EQ(tint().color.g, 0.5f);
  // A state that does not move them gives the properties back their first values.
  anim().play("Idle");
  world.step(kFrame);
  EXPECT_NEAR(body().localPosition().y, 1, 1e-4f);
  EXPECT_NEAR(body().localRotation().w, 1, 1e-4f);
  EXPECT_FLOAT_EQ(tint().color.a, 0);
  EXPECT_FALSE(world.find("Enemy/Flash")->activeSelf());
}

TEST_F(TrackTest, AnglesTurnAllTheWayAndStepKeysJump) {
  ASSERT_EQ(load(kEnemy), "");
  anim().play("Spin");
  run(0.25f);
  Transform& gun = world.find("Enemy/Body/Gun")->transform();
  EXPECT_NEAR(gun.localEuler().y, 90, 1.5f);
  run(0.5f);
  EXPECT_NEAR(gun.localEuler().y, 270, 1.5f) << "0 to 360 is a whole turn, not a standstill";
  EXPECT_FLOAT_EQ(body().localScale().x, 2);
  run(0.5f);  // looped round: before the second key a step key holds its value
  EXPECT_FLOAT_EQ(body().localScale().x, 1);
}

TEST_F(TrackTest, TransitionsBlendOverTheirDuration) {
  ASSERT_EQ(load(kEnemy), "");
  world.step(kFrame);
  anim().setTrigger("Die");
  world.step(kFrame);
  ASSERT_EQ(anim().currentState(), "die_anim");
  // A quarter second in, the clip alone is at -45 degrees; blended half way from the standing
  // pose it is near -22.5. (The transition's own frame moved no time in the new state.)
  run(0.25f);
  EXPECT_NEAR(body().localEuler().x, 360 - 22.5f, 2);
  run(0.3f);
  EXPECT_NEAR(body().localEuler().x, 270, 1e-2f) << "the blend is over";
  // Code can cross-fade too; without a duration a state takes over at once.
  anim().play("Idle");
  world.step(kFrame);
  EXPECT_NEAR(body().localRotation().w, 1, 1e-4f);
  anim().crossFade("die_anim", 0.5f);
  run(0.25f);
  EXPECT_NEAR(body().localEuler().x, 360 - 22.5f, 2);
}

TEST_F(TrackTest, UpperLayersBlendByWeight) {
  ASSERT_EQ(load(R"([{"states": [{"name": "Stand", "tracks": [{"path": "Body",
        "property": "localPosition", "keys": [[0, [0, 1, 0]]]}]}]},
      {"name": "Aim", "weight": 0.5, "states": [{"name": "Raise", "tracks": [{"path": "Body",
        "property": "localPosition", "keys": [[0, [0, 3, 0]]]}, {"path": "Overlay",
        "property": "color", "keys": [[0, [0, 0, 0, 1]]]}]}]}])"),
            "");
  world.step(kFrame);
  EXPECT_NEAR(body().localPosition().y, 2, 1e-4f);
  EXPECT_NEAR(tint().color.r, 0.5f, 1e-4f) << "half way from its rest colour";
  EXPECT_NEAR(tint().color.a, 0.5f, 1e-4f);
  anim().setLayerWeight(1, 0);
  world.step(kFrame);
  EXPECT_NEAR(body().localPosition().y, 1, 1e-4f);
  EXPECT_NEAR(tint().color.r, 1, 1e-4f);
}

TEST_F(TrackTest, BadTracksNameTheStateAndTheTrack) {
  struct Case {
    const char* track;
    const char* message;
  };
  const Case cases[] = {
      {R"({"path": "Arm", "property": "localPosition", "keys": [[0, [0, 0, 0]]]})",
       "no object 'Arm' below 'Enemy'"},
      {R"({"path": "Body", "property": "colour", "keys": [[0, 1]]})",
       "property 'colour' is not one of"},
      {R"({"path": "Body", "property": "alpha", "keys": [[0, 1]]})",
       "'Body' has no component with a colour"},
      {R"({"path": "Body", "property": "localPosition", "keys": [[0, [0, 0]]]})",
       "key 0: the value is [x, y, z]"},
      {R"({"path": "Body", "property": "active", "keys": [[1.5, true]]})",
       "\"time\" is normalized"},
      {R"({"path": "Body", "property": "active", "ease": "bounce", "keys": [[0, true]]})",
       "\"ease\" is"},
      {R"({"path": "Body", "property": "active", "keys": []})", "needs \"keys\""},
  };
  for (auto& c : cases) {
    world.clear();
    std::string err =
        load(std::string(R"([{"states": [{"name": "die_anim", "tracks": [)") + c.track + "]}]}]");
    EXPECT_NE(err.find("object 'Enemy'"), std::string::npos) << err;
    EXPECT_NE(err.find("state 'die_anim': track 0"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  world.clear();
  std::string err = load(R"([{"states": [{"name": "A"}, {"name": "B"}],
      "transitions": [{"from": "A", "to": "B", "duration": -1}]}])");
  EXPECT_NE(err.find("\"duration\" must be 0 or more"), std::string::npos) << err;
}

}  // namespace
