/*
 * Exercises the object and component life cycle of a World, then its lookups, per-world parts,
 * number conversion and random ranges. Each life cycle test builds a small tree, changes it, and
 * reads back the order in which hooks ran: Recorder writes to the journal shared by the tests, so
 * a test that reads it clears it first, while Hooks keeps a list of its own and can run a callback
 * in the middle of a change. Time moves only through world.step, which is also where started hooks
 * run and destroyed objects are freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "engine/random.h"
#include "engine/world_part.h"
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
  // The object stays active here, so this shows that the component's own switch is enough to
  // deactivate it.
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
  // The child is never switched off itself; an inactive ancestor is enough to hold back both
  // created and activated, which then run together when the parent is turned on.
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
  // Ref turns false once its object is freed, so it can be tested after the step, when a plain
  // reference to the child would dangle.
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

TEST(Destruction, ManyChildrenOfAKeptParentLeaveTogetherAndTheRestKeepTheirOrder) {
  World world;
  GameObject& parent = world.create("Swiat");
  std::vector<GameObject*> kids;
  for (int i = 0; i < 300; ++i) {
    GameObject& k = world.create("k" + std::to_string(i), &parent.transform());
    world.create("inner", &k.transform());
    kids.push_back(&k);
  }
  // Every third goes, and one child of a child that stays.
  for (int i = 0; i < 300; i += 3) world.destroy(*kids[size_t(i)]);
  // k1 stays because 1 is not a multiple of 3, so this removal happens below a child that is kept.
  world.destroy(*world.find("Swiat/k1/inner"));
  world.step(kFrame);
  ASSERT_EQ(parent.transform().childCount(), 200);
  int j = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) continue;
    // j counts only the kept children, so child 0 must be k1, child 1 k2 and child 2 k4: removal
    // closes the gaps without reordering.
    EXPECT_EQ(parent.transform().child(j++)->gameObject().name, "k" + std::to_string(i));
  }
  EXPECT_EQ(world.find("Swiat/k1")->transform().childCount(), 0);
  EXPECT_EQ(world.find("Swiat/k0"), nullptr);
  // The parent, the 200 children left of 300, and their inner objects less the one taken from k1;
  // the 100 destroyed children took theirs with them.
  EXPECT_EQ(world.objectCount(), 1u + 200u + 199u);
  // The kept ones still follow their parent.
  parent.transform().setPosition({0, 5, 0});
  EXPECT_FLOAT_EQ(world.find("Swiat/k2/inner")->transform().position().y, 5);
}

TEST(Destruction, DelayedDestroyWaitsItsTime) {
  World world;
  Ref<GameObject> o(&world.create("fx"));
  world.destroy(*o, 0.5f);
  // 29 frames make about 0.483 s, still short of the 0.5 s delay; the thirtieth step reaches it
  // and frees the object in that same step.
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
  // B goes inactive through its parent, so the search by type passes over it and reaches C.
  a.setActive(false);
  EXPECT_EQ(world.findOfType<Recorder>()->label, "second");
  // A path names an object exactly, so it finds inactive ones too.
  EXPECT_EQ(world.find("A/B"), &b);
}

// A component whose hooks run whatever the test gives them.
struct Hooks : Component {
  std::function<void(Hooks&)> onCreated, onDeactivated, onDestroyed;
  std::vector<std::string> seen;
  int frames = 0;
  void created() override {
    // Noted before the callback runs, so whatever the callback sets off appears after it in the
    // list.
    seen.push_back("created");
    if (onCreated) onCreated(*this);
  }
  void activated() override { seen.push_back("activated"); }
  void deactivated() override {
    seen.push_back("deactivated");
    if (onDeactivated) onDeactivated(*this);
  }
  void destroyed() override {
    if (onDestroyed) onDestroyed(*this);
  }
  void frame(float) override { ++frames; }
};

// On an active object created has already run when this returns, so onCreated has to be set before
// the component is added; the other callbacks can be set on the returned reference.
Hooks& addHooks(GameObject& o) {
  return static_cast<Hooks&>(o.addComponent(std::make_unique<Hooks>()));
}

TEST(Lifecycle, DisabledInCreatedIsNeitherActivatedNorDeactivated) {
  World world;
  GameObject& o = world.create("o");
  auto h = std::make_unique<Hooks>();
  h->onCreated = [](Hooks& self) { self.setEnabled(false); };
  auto& hooks = static_cast<Hooks&>(o.addComponent(std::move(h)));
  EXPECT_EQ(hooks.seen, (std::vector<std::string>{"created"}));
  hooks.setEnabled(true);
  EXPECT_EQ(hooks.seen, (std::vector<std::string>{"created", "activated"}));
}

TEST(Lifecycle, ObjectTurnedBackOnInDeactivatedKeepsEveryComponentRunning) {
  World world;
  GameObject& o = world.create("o");
  Hooks& first = addHooks(o);
  Hooks& second = addHooks(o);
  world.step(kFrame);
  first.onDeactivated = [&o](Hooks& self) {
    self.onDeactivated = nullptr;
    o.setActive(true);
  };
  o.setActive(false);
  EXPECT_TRUE(o.activeSelf());
  world.step(kFrame);
  // One frame came before the switch and one after; a component left deactivated would have stayed
  // at 1.
  EXPECT_EQ(first.frames, 2);
  EXPECT_EQ(second.frames, 2);
}

TEST(Destruction, DestroyedHookMayDestroyAComponentOfAnotherDyingObject) {
  World world;
  journal().clear();
  GameObject& parent = world.create("parent");
  GameObject& child = world.create("child", &parent.transform());
  child.add<Recorder>();
  // The child's Recorder must still be reachable when the parent's hook runs, since the result of
  // the lookup is dereferenced unchecked.
  addHooks(parent).onDestroyed = [&](Hooks&) { world.destroy(*child.component<Recorder>()); };
  world.destroy(parent);
  world.step(kFrame);
  // A second step gives any leftover request for the Recorder a chance to run, so the count below
  // would show a second destruction.
  world.step(kFrame);
  EXPECT_EQ(world.objectCount(), 0u);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "r:destroyed"), 1);
}

TEST(Destruction, DyingChildMovedOutByADestroyedHookLeavesNothingBehind) {
  World world;
  GameObject& keeper = world.create("keeper");
  GameObject& parent = world.create("platform");
  GameObject& a = world.create("a", &parent.transform());
  GameObject& b = world.create("b", &parent.transform());
  // Both ways out of the dying tree are tried: a becomes a root and b goes under an object that
  // lives on. Neither move may rescue them or leave an entry in the roots or in keeper's children.
  addHooks(parent).onDestroyed = [&](Hooks&) {
    a.transform().setParent(nullptr);
    b.transform().setParent(&keeper.transform());
  };
  world.destroy(parent);
  world.step(kFrame);
  EXPECT_EQ(world.objectCount(), 1u);
  EXPECT_EQ(world.roots(), (std::vector<GameObject*>{&keeper}));
  EXPECT_EQ(keeper.transform().childCount(), 0);
}

TEST(Destruction, ObjectMadeUnderADyingOneByItsDestroyedHookGoesToo) {
  World world;
  journal().clear();
  GameObject& parent = world.create("enemy");
  addHooks(parent).onDestroyed = [&](Hooks& self) {
    world.create("spark", &self.transform()).add<Recorder>();
  };
  world.destroy(parent);
  world.step(kFrame);
  EXPECT_EQ(world.objectCount(), 0u);
  EXPECT_TRUE(world.roots().empty());
  // The spark goes through its whole life within the single step above, without a started, as it
  // is gone before a frame of its own.
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"r:created", "r:activated", "r:deactivated", "r:destroyed"}));
}

struct Tally {
  int count = 0;
};

// Each world keeps its own parts, also when asked in turns and when a new world takes the
// place in memory of one that is gone.
TEST(WorldParts, BelongToTheirWorldAskedInTurnsAndAfterAnotherWorldIsGone) {
  World a, b;
  worldPart<Tally>(a).count = 1;
  worldPart<Tally>(b).count = 2;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(worldPart<Tally>(a).count, 1);
    EXPECT_EQ(worldPart<Tally>(b).count, 2);
  }
  EXPECT_EQ(&worldPart<Tally>(a), &worldPart<Tally>(a));
  // Each world is freed at the end of its turn, so the next may get the same address. A part
  // wrongly kept by address would show 10 or more instead of the fresh 0.
  for (int i = 0; i < 4; ++i) {
    auto w = std::make_unique<World>();
    EXPECT_EQ(worldPart<Tally>(*w).count, 0);
    worldPart<Tally>(*w).count = 10 + i;
    EXPECT_EQ(worldPart<Tally>(*w).count, 10 + i);
  }
}

TEST(Values, OnlyWholeNumbersAnIntHoldsConvertToInt) {
  int i = -1;
  EXPECT_TRUE(Value(3.0f).toInt(i));
  EXPECT_EQ(i, 3);
  // The lowest int is a power of two, so a float holds it exactly; the same size with a plus sign,
  // tested below, is one past the largest int and must fail.
  EXPECT_TRUE(Value(-2147483648.0f).toInt(i));
  EXPECT_EQ(i, std::numeric_limits<int>::min());
  for (float f : {2.5f, 1e20f, -1e20f, 2147483648.0f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    EXPECT_FALSE(Value(f).toInt(i)) << f;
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
    // The result is dropped on purpose: this draw keeps r2 level with r1, so that the next whole
    // numbers can be compared.
    r2.range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
  }
  EXPECT_TRUE(sawLo && sawHi);
}

}  // namespace
