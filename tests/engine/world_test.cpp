#include <gtest/gtest.h>

#include "engine/random.h"
#include "test_components.h"

using namespace kostka;
using kostka::testing::journal;
using kostka::testing::Recorder;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(Lifecycle, HooksRunInOrderAndFollowActiveAndEnabled) {
  World world;
  journal().clear();
  GameObject& o = world.create("o");
  o.add<Recorder>();
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:created", "r:activated"}));
  world.step(kFrame);
  EXPECT_EQ(journal().back(), "r:started");
  o.setActive(false);
  EXPECT_EQ(journal().back(), "r:deactivated");
  o.setActive(true);
  EXPECT_EQ(journal().back(), "r:activated");
  o.component<Recorder>()->setEnabled(false);
  EXPECT_EQ(journal().back(), "r:deactivated");
  world.destroy(o);
  world.step(kFrame);
  EXPECT_EQ(journal().back(), "r:destroyed");
  // created and started ran once only.
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "r:created"), 1);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "r:started"), 1);
}

TEST(Lifecycle, InactiveObjectIsNotCreatedUntilActivated) {
  World world;
  journal().clear();
  GameObject& parent = world.create("parent");
  parent.setActive(false);
  GameObject& child = world.create("child", &parent.transform());
  child.add<Recorder>();
  EXPECT_TRUE(journal().empty());
  parent.setActive(true);
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:created", "r:activated"}));
}

TEST(Destruction, DestroyedObjectIsAbsentAtOnceAndFreedAtFrameEnd) {
  World world;
  GameObject& parent = world.create("enemy");
  parent.tag = "przeciwnik";
  GameObject& child = world.create("gun", &parent.transform());
  Ref<GameObject> ref(&child);
  world.destroy(parent);
  // Same frame: lookups no longer see it, but references stay valid until the frame ends.
  EXPECT_EQ(world.find("enemy"), nullptr);
  EXPECT_EQ(world.find("enemy/gun"), nullptr);
  EXPECT_EQ(world.findWithTag("przeciwnik"), nullptr);
  EXPECT_TRUE(ref);
  EXPECT_TRUE(ref->destroyed());
  world.step(kFrame);
  EXPECT_FALSE(ref);
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST(Destruction, DelayedDestroyWaitsItsTime) {
  World world;
  Ref<GameObject> o(&world.create("fx"));
  world.destroy(*o, 0.5f);
  for (int i = 0; i < 29; ++i) world.step(kFrame);
  EXPECT_TRUE(o);
  world.step(kFrame);
  EXPECT_FALSE(o);
}

TEST(Lookups, TagTypeAndPathFindInSceneOrder) {
  World world;
  GameObject& a = world.create("A");
  GameObject& b = world.create("B", &a.transform());
  GameObject& c = world.create("C");
  b.tag = "Player";
  c.tag = "Player";
  b.add<Recorder>().label = "first";
  c.add<Recorder>().label = "second";
  EXPECT_EQ(world.find("A/B"), &b);
  EXPECT_EQ(world.findWithTag("Player"), &b);
  EXPECT_EQ(world.findAllWithTag("Player").size(), 2u);
  EXPECT_EQ(world.findOfType<Recorder>()->label, "first");
  a.setActive(false);
  EXPECT_EQ(world.findOfType<Recorder>()->label, "second");
  // A path names an object exactly, so it finds inactive ones too.
  EXPECT_EQ(world.find("A/B"), &b);
}

TEST(RandomNumbers, SeededRangesRepeatAndStayInclusive) {
  Random r1(7), r2(7);
  bool sawLo = false, sawHi = false;
  for (int i = 0; i < 2000; ++i) {
    int v = r1.rangeInclusive(5, 14);
    EXPECT_EQ(v, r2.rangeInclusive(5, 14));
    ASSERT_GE(v, 5);
    ASSERT_LE(v, 14);
    sawLo |= v == 5;
    sawHi |= v == 14;
    float f = r1.range(-2.0f, 3.0f);
    r2.range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
  }
  EXPECT_TRUE(sawLo && sawHi);
}

}  // namespace
