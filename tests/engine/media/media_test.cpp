/*
 * Plays animations, sounds and particle effects in a World stepped by hand at a sixtieth of a
 * second, and checks what each reports afterwards. An animation test loads a one-object scene from
 * JSON, moves the controller by parameters, triggers or play(), and reads the calls its events
 * left on the Weapon beside it. The audio test works on a WAV file in a temporary folder and
 * compares the sounds recorded by the world and by the source. Particle tests set their fields in
 * code before the frames that matter. Time passes only through world.step(), so the expected
 * results follow from frame counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/media/particles.h"
#include "engine/reflection.h"
#include "engine/world.h"

using namespace kostka;

namespace {

// A weapon model's script: what its animations call.
class Weapon : public Component {
 public:
  std::vector<std::string> calls;
  void PlayFireSound() { calls.push_back("fire"); }
  void Step(int foot) { calls.push_back("step " + std::to_string(foot)); }
  void Deactivation() {
    calls.push_back("off");
    gameObject().setActive(false);
  }
};
// Animation events name their methods as text, so a method must be registered here to be callable
// from a clip. Loading also checks the argument count against it: Step needs exactly one.
KOSTKA_REGISTER(Weapon) {
  t.method("PlayFireSound", &Weapon::PlayFireSound);
  t.method("Step", &Weapon::Step);
  t.method("Deactivation", &Weapon::Deactivation);
}

constexpr float kFrame = 1.0f / 60;

// Each test gets a fresh world. load() has to succeed before anim() or gun() is called, since both
// dereference the object named Gun without a check.
struct AnimationTest : ::testing::Test {
  World world;
  ~AnimationTest() override { world.clear(); }
  // Returns the loader's error text, or an empty string on success. The controller argument is
  // spliced into an open JSON object, so it must be bare members such as "layers": [...] without
  // braces of their own.
  std::string load(const std::string& controller) {
    std::string err;
    std::string scene = R"({"objects": [{"name": "Gun", "components": [{"type": "Weapon"},
        {"type": "AnimationController", )" +
                        controller + "}]}]}";
    if (!world.loadSceneFromJson("T", scene, "scenes/T.json", &err)) return err;
    return {};
  }
  AnimationController& anim() { return *world.find("Gun")->component<AnimationController>(); }
  Weapon& gun() { return *world.find("Gun")->component<Weapon>(); }
  void run(float seconds) {
    // Rounded and not cut off: 0.1 / kFrame may come out just under 6, and truncation would then
    // run 5 frames.
    for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) world.step(kFrame);
  }
};

// Event times are fractions of the state's length, not seconds: 0.75 in the half-second Walk falls
// at 0.375 s, and 1 in PutAway is its very end. The last transition has no condition, so it waits
// for Fire's clip to end. One test removes it with pop_back(), so it has to stay last.
const char* kGun = R"("layers": [{"name": "Base", "default": "Idle",
    "states": [{"name": "Idle", "length": 1, "loop": true},
               {"name": "Walk", "length": 0.5, "loop": true,
                "events": [{"time": 0.25, "method": "Step", "args": [1]},
                           {"time": 0.75, "method": "Step", "args": [2]}]},
               {"name": "Fire", "length": 0.3, "events": [{"time": 0.1, "method": "PlayFireSound"}]},
               {"name": "PutAway", "length": 0.2, "events": [{"time": 1, "method": "Deactivation"}]}],
    "transitions": [{"from": "Idle", "to": "Walk", "when": [{"parameter": "Move", "is": true}]},
                    {"from": "Walk", "to": "Idle", "when": [{"parameter": "Move", "is": false}]},
                    {"from": "*", "to": "Fire", "when": [{"trigger": "Shoot"}]},
                    {"from": "Fire", "to": "Idle"}]}])";

TEST_F(AnimationTest, EventsFireOncePerPassThroughAState) {
  ASSERT_EQ(load(kGun), "");
  world.step(kFrame);
  EXPECT_EQ(anim().currentState(), "Idle");
  anim().setBool("Move", true);
  world.step(kFrame);
  ASSERT_EQ(anim().currentState(), "Walk");
  // Three passes of a half-second loop: each event three times, in order.
  run(1.5f);
  // The events are due 7.5 and 22.5 frames into each pass of 30. After 90 frames the sixth is well
  // past and the seventh still about 7 frames off, so a frame of drift does not change the count.
  EXPECT_EQ(gun().calls,
            (std::vector<std::string>{"step 1", "step 2", "step 1", "step 2", "step 1", "step 2"}));
  // A clip that does not loop fires its event once, however long it is held.
  gun().calls.clear();
  anim().setBool("Move", false);
  world.step(kFrame);
  anim().play("Fire");
  anim().graph.layers[0].transitions.pop_back();  // hold Fire past its end
  run(1);
  EXPECT_EQ(anim().currentState(), "Fire");
  // The normalized time runs on past 1 in a clip that does not loop: 1 s over a length of 0.3 s
  // gives about 3.3.
  EXPECT_GT(anim().normalizedTime(), 2);
  EXPECT_EQ(gun().calls, (std::vector<std::string>{"fire"}));
  // Played again from the start, it is a new pass.
  anim().play("Fire", true);
  // The event is due at 0.1 of 0.3 s, which is 0.03 s or about two frames; six frames are enough.
  run(0.1f);
  EXPECT_EQ(gun().calls, (std::vector<std::string>{"fire", "fire"}));
}

TEST_F(AnimationTest, StateReturnsToIdleWhenItsClipEnds) {
  ASSERT_EQ(load(kGun), "");
  world.step(kFrame);
  anim().setTrigger("Shoot");
  world.step(kFrame);
  EXPECT_EQ(anim().currentState(), "Fire");
  // A trigger can be read like a bool: true while it waits, false once a transition has taken it.
  EXPECT_FALSE(anim().getBool("Shoot")) << "the trigger is used up";
  run(0.2f);
  EXPECT_EQ(anim().currentState(), "Fire");
  // Together with the 0.2 s before, this makes 0.35 s, past Fire's 0.3 s, so the unconditional
  // transition to Idle applies.
  run(0.15f);
  EXPECT_EQ(anim().currentState(), "Idle");
  EXPECT_EQ(gun().calls, (std::vector<std::string>{"fire"}));
  // An event at the very end can switch the whole object off.
  anim().play("PutAway");
  // PutAway lasts 12 frames and its event sits on the last moment, so 18 frames carry it safely
  // over the end.
  run(0.3f);
  EXPECT_EQ(gun().calls.back(), "off");
  EXPECT_FALSE(world.find("Gun")->activeSelf());
}

TEST_F(AnimationTest, WithoutTransitionsOnlyPlayChangesTheState) {
  ASSERT_EQ(load(kGun), "");
  world.step(kFrame);
  anim().transitionsEnabled = false;
  // Walk is told while Move stays false: it holds, and a clip that ends stays on its state.
  anim().play("Walk");
  run(1);
  EXPECT_EQ(anim().currentState(), "Walk");
  // Two passes of Walk in one second, with two events each.
  EXPECT_EQ(gun().calls.size(), 4u) << "its events still fire";
  anim().play("Fire");
  anim().setTrigger("Shoot");
  run(0.5f);
  EXPECT_EQ(anim().currentState(), "Fire");
  EXPECT_TRUE(anim().getBool("Shoot")) << "no transition took the trigger";
  // Switched back on, the graph takes over again.
  anim().resetTrigger("Shoot");
  anim().transitionsEnabled = true;
  // Fire's clip ended while transitions were off, so its way back to Idle is open at once. The
  // trigger had to be reset first, because the "*" transition could still take it.
  run(0.1f);
  EXPECT_EQ(anim().currentState(), "Idle");
}

// Neither layer names a default, and the second starts in its first listed state even at weight 0.
// Count is never declared: setting it is enough to read it back, while a bool that was never set
// reads as false.
TEST_F(AnimationTest, LayerWeightsAndParametersByName) {
  ASSERT_EQ(load(R"("parameters": [{"name": "Speed", "type": "float", "value": 0.5}],
      "layers": [{"states": [{"name": "Idle"}]}, {"name": "Alt", "weight": 0,
                  "states": [{"name": "AltIdle"}]}])"),
            "");
  EXPECT_FLOAT_EQ(anim().getFloat("Speed"), 0.5f);
  EXPECT_EQ(anim().layerCount(), 2);
  EXPECT_FLOAT_EQ(anim().layerWeight(1), 0);
  anim().setLayerWeight(1, 1);
  EXPECT_FLOAT_EQ(anim().layerWeight(1), 1);
  EXPECT_EQ(anim().currentState(1), "AltIdle");
  anim().setInteger("Count", 3);
  EXPECT_EQ(anim().getInteger("Count"), 3);
  EXPECT_FALSE(anim().getBool("Unknown"));
}

TEST_F(AnimationTest, TransitionFromAListOfStates) {
  // Walk and Fire may start Aim; Idle may not.
  ASSERT_EQ(load(R"("layers": [{"default": "Idle", "states": [{"name": "Idle", "loop": true},
      {"name": "Walk", "loop": true}, {"name": "Fire", "loop": true}, {"name": "Aim", "loop": true}],
      "transitions": [{"from": ["Walk", "Fire"], "to": "Aim",
                       "when": [{"parameter": "Zoom", "is": true}]}]}])"),
            "");
  anim().setBool("Zoom", true);
  run(0.1f);
  EXPECT_EQ(anim().currentState(), "Idle");
  // Zoom stays true from above, so each state leaves for Aim without a new signal. The second
  // round starts from Aim, and play() moves it to Fire.
  for (const char* from : {"Walk", "Fire"}) {
    anim().play(from, true);
    run(0.05f);
    EXPECT_EQ(anim().currentState(), "Aim") << from;
  }
}

// Each message must name the object, the field path and the reason. A load that wrongly succeeds
// returns an empty string and fails all three checks.
TEST_F(AnimationTest, BadAnimationFilesFailTheLoad) {
  struct Case {
    const char* controller;
    const char* message;
  };
  const Case cases[] = {
      {R"("layers": [{"states": [{"name": "A", "events": [{"time": 0.5, "method": "Fly"}]}]}])",
       "no component of the object has a method 'Fly'"},
      {R"("layers": [{"states": [{"name": "A", "events": [{"time": 0.5, "method": "Step"}]}]}])",
       "'Step' takes 1 argument(s)"},
      {R"("layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]}])",
       "no state 'B'"},
      {R"("layers": [{"states": [{"name": "A"}], "transitions": [{"from": ["A", "C"], "to": "A"}]}])",
       "no state 'C'"},
      {R"("layers": [{"states": [{"name": "A"}], "transitions": [{"from": ["*", "A"], "to": "A"}]}])",
       "\"*\" stands alone"},
      {R"("layers": [{"states": [{"name": "A", "length": 0}]}])", "\"length\" must be above 0"},
  };
  for (auto& c : cases) {
    std::string err = load(c.controller);
    EXPECT_NE(err.find("object 'Gun'"), std::string::npos) << err;
    EXPECT_NE(err.find("AnimationController.layers"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

struct AudioTest : ::testing::Test {
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kostka_audio_" + std::to_string(::getpid()));
  World world;
  AudioTest() {
    std::filesystem::create_directories(dir / "sounds");
    writeWav(dir / "sounds" / "strzal.wav", 0.5f);
    world.resources().setRoot(dir);
    // The result is dropped on purpose: taking empties the world's list, so the test counts only
    // its own sounds.
    takePlayedSounds(world);
  }
  ~AudioTest() override {
    world.clear();
    std::filesystem::remove_all(dir);
  }
  // A silent mono 8 kHz 16-bit file of the given length.
  static void writeWav(const std::filesystem::path& file, float seconds) {
    // WAV numbers are stored low byte first; shifting the bytes out gives that order on any
    // machine.
    auto u32 = [](std::ofstream& o, uint32_t v) {
      for (int i = 0; i < 4; ++i) o.put(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](std::ofstream& o, uint16_t v) {
      o.put(char(v & 0xff));
      o.put(char(v >> 8));
    };
    // Two bytes per sample: 0.5 s gives 4000 samples, 8000 bytes.
    uint32_t data = uint32_t(seconds * 8000) * 2;
    std::ofstream o(file, std::ios::binary);
    o << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, so 8036 for half a second.
    u32(o, 36 + data);
    o << "WAVEfmt ";
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, 8000);
    // Bytes per second: 8000 samples of 2 bytes. It has to agree with the rate, the block size and
    // the bit depth around it.
    u32(o, 16000);
    u16(o, 2);
    u16(o, 16);
    o << "data";
    u32(o, data);
    for (uint32_t i = 0; i < data; ++i) o.put(0);
  }
};

TEST_F(AudioTest, SourcesRecordWhatTheyPlayAndForHowLong) {
  GameObject& o = world.create("Gracz");
  AudioSource& src = o.add<AudioSource>();
  src.clip = {"strzal"};
  EXPECT_NEAR(clipLength(dir, "strzal"), 0.5f, 1e-4f);
  EXPECT_TRUE(soundFile(dir, "../strzal").empty()) << "clip names stay inside the sounds folder";
  src.play();
  // No file exists for this clip, yet both calls are recorded.
  src.playOnce({"wybuch"}, 0.5f);
  src.playOnce({"wybuch"}, 0.5f);
  EXPECT_TRUE(src.isPlaying());
  // 40 frames are 0.67 s, longer than the 0.5 s clip.
  for (int i = 0; i < 40; ++i) world.step(kFrame);
  EXPECT_FALSE(src.isPlaying()) << "a half-second clip has ended";
  auto played = takePlayedSounds(world);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].clip, "strzal");
  EXPECT_FALSE(played[0].once);
  EXPECT_EQ(played[1].clip, "wybuch");
  EXPECT_TRUE(played[2].once);
  EXPECT_FLOAT_EQ(played[2].volume, 0.5f);
  EXPECT_EQ(played[0].object, "Gracz");
  EXPECT_TRUE(takePlayedSounds(world).empty());
  // The source keeps a record of its own, which taking the world's list does not empty.
  EXPECT_EQ(src.takePlayed().size(), 3u);
  // Looping plays on until stopped.
  src.loop = true;
  src.play();
  for (int i = 0; i < 60; ++i) world.step(kFrame);
  EXPECT_TRUE(src.isPlaying());
  src.stop();
  EXPECT_FALSE(src.isPlaying());
}

TEST(Particles, AliveWhileItOrAChildEmitsOrHasParticles) {
  World world;
  GameObject& root = world.create("Wybuch");
  ParticleEffect& fx = root.add<ParticleEffect>();
  fx.loop = false;
  fx.duration = 0.5f;
  fx.lifetime = 0.25f;
  fx.emissionRate = 100;
  GameObject& child = world.create("Dym", &root.transform());
  ParticleEffect& smoke = child.add<ParticleEffect>();
  smoke.loop = true;
  // The child has to be silent at first, because isAlive() counts children by default and a
  // looping one would never let it turn false.
  smoke.stop(false, true);  // added at run time, it has already played on awake
  world.step(kFrame);
  EXPECT_TRUE(fx.isPlaying());
  for (int i = 0; i < 10; ++i) world.step(kFrame);
  EXPECT_GT(fx.particleCount(), 0);
  // Emission ends at 0.5 s and the last particle dies 0.25 s later, about frame 45; by now 71
  // frames have passed.
  for (int i = 0; i < 60; ++i) world.step(kFrame);
  EXPECT_FALSE(fx.isAlive()) << "emission over and every particle gone";
  fx.play();  // the child too
  EXPECT_TRUE(smoke.isPlaying());
  for (int i = 0; i < 120; ++i) world.step(kFrame);
  EXPECT_FALSE(fx.isAlive(false));
  EXPECT_TRUE(fx.isAlive()) << "the looping child keeps it alive";
  // The first argument takes in the children, the second removes the particles already out; hence
  // the child's count of 0 without another step.
  fx.stop(true, true);
  EXPECT_FALSE(fx.isAlive());
  EXPECT_EQ(smoke.particleCount(), 0);
}

TEST(Particles, ABurstCoolsFromItsStartColourToItsEndColourAndGrowsOverItsLife) {
  World world;
  GameObject& o = world.create("Wybuch");
  ParticleEffect& fx = o.add<ParticleEffect>();
  // Particles emitted under the default settings would otherwise be counted with the 40 of the
  // burst.
  fx.stop(false, true);  // added at run time, it has already played on awake
  fx.loop = false;
  fx.emissionRate = 0;
  fx.burst = 40;
  fx.lifetime = 1;
  fx.speed = 10;
  fx.size = 0.5f;
  fx.startColor = {1, 0.8f, 0.2f, 1};
  fx.colorOverLifetime = true;
  fx.endColor = {0.2f, 0.2f, 0.2f, 0.5f};
  fx.endSizeScale = 3;
  fx.speedJitter = 0.8f;
  fx.play();
  for (int i = 0; i < 30; ++i) world.step(kFrame);  // half a life
  ASSERT_EQ(fx.particleCount(), 40);
  float nearest = 1e9f, farthest = 0;
  for (const Particle& p : fx.particles()) {
    // Halfway from 1 to 0.2 is 0.6, and alpha from 1 to 0.5 gives 0.75. The size scale is halfway
    // from 1 to 3, so 0.5 * 2 = 1. The tolerances leave room for one frame of ageing, which moves
    // red by about 0.013.
    EXPECT_NEAR(p.color.r, 0.6f, 0.02f);
    EXPECT_NEAR(p.color.a, 0.75f, 0.02f);
    EXPECT_NEAR(p.size, 1.0f, 0.03f);
    float d = distance(p.position, o.transform().position());
    nearest = std::min(nearest, d);
    farthest = std::max(farthest, d);
  }
  // Speeds from 2 to 10 units a second: the burst fills a ball, not a shell.
  EXPECT_LT(nearest, 0.6f * farthest);
  // The fastest particle covers 10 * 0.5 s = 5 units; the rest is for rounding.
  EXPECT_LE(farthest, 5.01f);
}

TEST(Particles, WithoutColourOverLifetimeTheStartColourStays) {
  World world;
  ParticleEffect& fx = world.create("Iskry").add<ParticleEffect>();
  fx.stop(false, true);
  fx.loop = false;
  fx.emissionRate = 0;
  fx.burst = 5;
  fx.startColor = {1, 0.5f, 0, 1};
  // An end colour far from the start one would show at once if it were blended in.
  // colorOverLifetime is left at its default here, as is endSizeScale, so size must hold too.
  fx.endColor = {0, 0, 0, 0};
  fx.play();
  for (int i = 0; i < 20; ++i) world.step(kFrame);
  ASSERT_EQ(fx.particleCount(), 5);
  for (const Particle& p : fx.particles()) {
    EXPECT_EQ(p.color, fx.startColor);
    EXPECT_FLOAT_EQ(p.size, fx.size);
  }
}

}  // namespace
