// Many static blocks made in one go, as a loaded built world makes them: rays, overlaps and
// bodies find each of them at once (before any step), removals take exactly the removed ones
// away, and blocks added later, few or many, join the ones already there.
#include "physics_fixture.h"

namespace kostka::test {

namespace {

constexpr float kCell = 2.5f;

class StaticBlocksTest : public PhysicsTest {
 protected:
  // A floor of blocks, `side` x `side`, its first corner at (x0, 0, 0), all made before any of
  // them joins the physics world (as a template's tree joins the world whole).
  std::vector<GameObject*> floor(int side, float x0) {
    std::vector<GameObject*> made;
    for (int i = 0; i < side * side; ++i) {
      GameObject& o = world.create("c_" + std::to_string(int(blocks_.size())));
      o.setActive(false);
      o.transform().setPosition({x0 + kCell * float(i % side), kCell / 2, kCell * float(i / side)});
      o.add<BoxCollider>().setSize({kCell, kCell, kCell});
      made.push_back(&o);
      blocks_.push_back(&o);
    }
    for (GameObject* o : made) o->setActive(true);
    return made;
  }
  // What a ray straight down onto the top of `o` hits: its name, or "" for nothing.
  std::string below(const GameObject& o) { return below(o.transform().position(), o.name); }
  // The same at a block's place (for one that is gone).
  std::string below(Vec3 p, const std::string& name) {
    auto hit = phys().rayCast(p + Vec3(0.3f, 10, -0.2f), {0, -1, 0});
    if (!hit) return "";
    EXPECT_FLOAT_EQ(hit->point.y, kCell) << name;
    return hit->object->name;
  }
  std::vector<GameObject*> blocks_;
};

TEST_F(StaticBlocksTest, EveryBlockIsFoundAtOnceAndRemovalsTakeOnlyTheRemoved) {
  // 6 x 6 joins one by one, 30 x 30 in one build.
  for (int side : {6, 30}) {
    world.clear();
    blocks_.clear();
    std::vector<GameObject*> first = floor(side, 0);
    // Before any step: every block, by ray and by overlap.
    for (GameObject* o : first) {
      EXPECT_EQ(below(*o), o->name) << side;
      auto found = phys().overlapBox(o->transform().position(), {0.5f, 0.5f, 0.5f});
      ASSERT_EQ(found.size(), 1u) << o->name;
      EXPECT_EQ(&found[0]->gameObject(), o);
    }
    // Removed before anything looked again, and after a step.
    GameObject* early = first[first.size() / 3];
    early->component<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(below(*early), "") << side;
    frames(1);
    GameObject* late = first[first.size() / 2];
    const Vec3 latePlace = late->transform().position();
    const std::string lateName = late->name;
    world.destroy(*late);
    frames(1);
    EXPECT_EQ(below(latePlace, lateName), "") << side;
    // Blocks added later beside them, a few and then many: old and new are all there.
    std::vector<GameObject*> few = floor(2, -10 * kCell);
    std::vector<GameObject*> many = floor(side, 100);
    for (auto* list : {&first, &few, &many})
      for (GameObject* o : *list)
        if (o != early && o != late) {
          EXPECT_EQ(below(*o), o->name) << side;
        }
  }
}

TEST_F(StaticBlocksTest, ABodyLandsOnBlocksMadeBeforeOrAfterIt) {
  for (bool bodyFirst : {true, false}) {
    world.clear();
    blocks_.clear();
    auto drop = [&] {
      GameObject& o = world.create("granat");
      o.setActive(false);
      o.transform().setPosition({25, 8, 25});
      o.add<SphereCollider>().setRadius(0.5f);
      o.add<Body>();
      o.add<EventRecorder>();
      o.setActive(true);
    };
    if (bodyFirst) drop();
    floor(30, 0);
    if (!bodyFirst) drop();
    frames(120);
    // It rests on the block under it: its centre one radius above the floor's top.
    GameObject& ball = at("granat");
    EXPECT_NEAR(ball.transform().position().y, kCell + 0.5f, 0.05f) << bodyFirst;
    auto& events = *ball.component<EventRecorder>();
    ASSERT_FALSE(events.contacts.empty()) << bodyFirst;
    EXPECT_EQ(events.contacts[0].object->name.substr(0, 2), "c_");
  }
}

}  // namespace

}  // namespace kostka::test
