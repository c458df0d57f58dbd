// Agents on a navigation mesh built from the scene's static colliders: walking round an
// obstacle, remaining distance and arrival, stopping distance, agents off the mesh.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/nav/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace kostka {
namespace {

// A floor 40 by 40 with a wall across the middle (x from -15 to 15 at z = 0), so the way
// from one side to the other goes round one of its ends.
const char* kLevel = R"({"objects": [
  {"name": "floor", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "wall", "position": [0, 1.5, 0],
   "components": [{"type": "BoxCollider", "size": [30, 3, 1]}]},
  {"name": "zombie", "position": [0, 0, -10],
   "components": [{"type": "NavAgent", "speed": 4, "acceleration": 20}]},
  {"name": "pickup", "position": [5, 0, -5], "components": [
    {"type": "BoxCollider", "isTrigger": true},
    {"type": "NavAgent"}]}
]})";

class NavTest : public ::testing::Test {
 protected:
  NavTest() {
    installPhysics(world);
    installNavigation(world);
  }
  void load(const char* json) {
    std::string error;
    ASSERT_TRUE(world.loadSceneFromJson("test", json, "test.json", &error)) << error;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(1.0f / 60.0f);
  }
  NavAgent& agent(const char* name) { return *world.find(name)->component<NavAgent>(); }
  Vec3 pos(const char* name) { return world.find(name)->transform().position(); }
  World world;
};

TEST_F(NavTest, AgentWalksRoundTheWallToItsDestination) {
  load(kLevel);
  NavAgent& a = agent("zombie");
  ASSERT_TRUE(a.setDestination({0, 0, 10}));
  EXPECT_TRUE(a.pathPending());
  EXPECT_TRUE(std::isinf(a.remainingDistance()));
  frames(1);
  EXPECT_TRUE(a.hasPath());
  // Round an end of the wall: longer than the straight 20.
  float first = a.remainingDistance();
  EXPECT_GT(first, 2 * std::hypot(15.5f, 10.0f) - 1);
  EXPECT_LT(first, 2 * std::hypot(16.5f, 10.0f) + 2);
  float least = first;
  bool crossedOnTheSide = false;
  float mostSideways = 0;
  for (int i = 0; i < 60 * 20 && a.remainingDistance() > 0.05f; ++i) {
    frames(1);
    mostSideways = std::max(mostSideways, std::fabs(world.find("zombie")->transform().forward().x));
    least = std::min(least, a.remainingDistance());
    Vec3 p = pos("zombie");
    if (std::fabs(p.z) < 0.6f) crossedOnTheSide = crossedOnTheSide || std::fabs(p.x) > 15;
    ASSERT_FALSE(std::fabs(p.z) < 0.5f && std::fabs(p.x) < 15) << "walked through the wall";
  }
  EXPECT_TRUE(crossedOnTheSide);
  EXPECT_LT(a.remainingDistance(), 0.05f);
  Vec3 p = pos("zombie");
  EXPECT_NEAR(p.x, 0, 0.2f);
  EXPECT_NEAR(p.z, 10, 0.2f);
  // y follows the mesh: the floor's top.
  EXPECT_NEAR(p.y, 0, 0.15f);
  // It has arrived and stands still, the path kept.
  frames(30);
  EXPECT_TRUE(a.hasPath());
  EXPECT_LT(a.velocity().magnitude(), 0.1f);
  // It turned to face its way: sideways to the wall's end, then on towards +z.
  EXPECT_GT(mostSideways, 0.7f);
  EXPECT_GT(world.find("zombie")->transform().forward().z, 0.3f);
}

TEST_F(NavTest, StoppingDistanceHaltsTheAgentShortOfTheTarget) {
  load(kLevel);
  NavAgent& a = agent("zombie");
  a.stoppingDistance = 5;
  a.setDestination({0, 0, -2});
  frames(60 * 5);
  EXPECT_TRUE(a.hasPath());
  EXPECT_LE(a.remainingDistance(), 5.5f);
  EXPECT_GT(a.remainingDistance(), 3.0f);
  EXPECT_LT(a.velocity().magnitude(), 0.2f);
  // Stopped by the game it halts too, and goes on when let go.
  a.stoppingDistance = 0;
  a.setStopped(true);
  frames(60);
  float held = pos("zombie").z;
  frames(30);
  EXPECT_NEAR(pos("zombie").z, held, 0.05f);
  a.setStopped(false);
  frames(60 * 3);
  EXPECT_NEAR(pos("zombie").z, -2, 0.3f);
}

TEST_F(NavTest, AgentOffTheMeshReportsNoPath) {
  log::takeRecent();
  load(R"({"objects": [
    {"name": "floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "lost", "position": [100, 0, 100], "components": [{"type": "NavAgent"}]}
  ]})");
  frames(2);
  NavAgent& a = agent("lost");
  EXPECT_FALSE(a.isOnNavMesh());
  EXPECT_FALSE(a.setDestination({0, 0, 0}));
  EXPECT_FALSE(a.hasPath());
  EXPECT_FALSE(a.pathPending());
  EXPECT_EQ(a.remainingDistance(), 0);
  auto lines = log::takeRecent();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("'lost'") != std::string::npos;
  }));
  // Warped onto the mesh it can walk.
  EXPECT_TRUE(a.warp({2, 0, 2}));
  EXPECT_TRUE(a.setDestination({-5, 0, -5}));
  frames(60 * 4);
  EXPECT_NEAR(pos("lost").x, -5, 0.3f);
}

TEST_F(NavTest, RebuildTakesInNewGroundAndPathsAvoidObstacles) {
  load(kLevel);
  std::vector<Vec3> corners;
  ASSERT_TRUE(navigation(world).findPath({0, 0, -10}, {0, 0, 10}, corners));
  ASSERT_GE(corners.size(), 3u);
  EXPECT_GT(std::fabs(corners[1].x), 15);
  // Ground far away joins the mesh only when it is built again.
  GameObject& island = world.create("island");
  island.transform().setPosition({100, -0.5f, 0});
  island.add<BoxCollider>().setSize({10, 1, 10});
  Vec3 out;
  EXPECT_FALSE(navigation(world).nearestPoint({100, 0, 0}, out));
  navigation(world).rebuild();
  EXPECT_TRUE(navigation(world).nearestPoint({100, 0, 0}, out));
  EXPECT_NEAR(out.y, 0, 0.15f);
  // Agents find their place again after a rebuild.
  EXPECT_TRUE(agent("zombie").setDestination({5, 0, -15}));
  frames(60 * 3);
  EXPECT_NEAR(pos("zombie").z, -15, 0.3f);
}

TEST_F(NavTest, DisabledAgentStopsAndForgetsItsPath) {
  load(kLevel);
  NavAgent& a = agent("zombie");
  a.setDestination({10, 0, -10});
  frames(30);
  EXPECT_TRUE(a.hasPath());
  a.setEnabled(false);
  Vec3 held = pos("zombie");
  frames(30);
  EXPECT_EQ(pos("zombie"), held);
  EXPECT_FALSE(a.hasPath());
  a.setEnabled(true);
  frames(1);
  EXPECT_FALSE(a.hasPath());
  EXPECT_TRUE(a.setDestination({10, 0, -10}));
  frames(60 * 3);
  EXPECT_NEAR(pos("zombie").x, 10, 0.3f);
}

// The length of the shortest way over the mesh, for comparing with an agent's distance left.
float wayLength(World& world, Vec3 from, Vec3 to) {
  std::vector<Vec3> corners;
  if (!navigation(world).findPath(from, to, corners)) return -1;
  float len = 0;
  for (size_t i = 1; i < corners.size(); ++i) len += distance(corners[i - 1], corners[i]);
  return len;
}

// A destination set anew every frame, creeping round the end of the wall as a quarry would: the
// agent follows it round and not through the wall, its distance left is the way to where the
// destination is now, and a destination that jumps far gets a whole new path at once.
TEST_F(NavTest, AgentFollowsADestinationThatCreepsRoundTheWall) {
  load(kLevel);
  NavAgent& a = agent("zombie");
  // Along the wall's near side, round its end at x = 15 and back along its far side.
  const Vec3 legs[] = {{10, 0, -4}, {18, 0, -4}, {18, 0, 4}, {8, 0, 4}};
  Vec3 target = legs[0];
  int checked = 0;
  for (int leg = 1; leg < 4; ++leg) {
    Vec3 from = legs[leg - 1], to = legs[leg];
    int steps = int(distance(from, to) / 0.04f);
    for (int i = 1; i <= steps; ++i) {
      target = from + (to - from) * (float(i) / float(steps));
      ASSERT_TRUE(a.setDestination(target));
      frames(1);
      Vec3 p = pos("zombie");
      ASSERT_FALSE(std::fabs(p.z) < 0.5f && std::fabs(p.x) < 15) << "walked through the wall";
      ASSERT_TRUE(a.hasPath());
      ASSERT_FALSE(a.pathPending());
      if (i % 25 == 0) {
        float way = wayLength(world, p, target);
        ASSERT_GT(way, 0);
        EXPECT_NEAR(a.remainingDistance(), way, 0.05f * way + 0.3f)
            << "leg " << leg << " step " << i;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10);
  frames(60 * 3);
  EXPECT_LT(distance(pos("zombie"), target), 0.3f);
  EXPECT_LT(a.remainingDistance(), 0.1f);
  // A jump to the other side: a path round the wall, not the way the old one went.
  Vec3 far{-8, 0, -6};
  ASSERT_TRUE(a.setDestination(far));
  EXPECT_TRUE(a.pathPending());
  frames(1);
  float way = wayLength(world, pos("zombie"), far);
  EXPECT_NEAR(a.remainingDistance(), way, 0.05f * way + 0.3f);
  EXPECT_GT(a.remainingDistance(), distance(pos("zombie"), far) + 5);
  frames(60 * 10);
  EXPECT_LT(distance(pos("zombie"), far), 0.3f);
}

// The distance left is the one of the last frame however long it went unasked, and stays so
// until the crowd moves again; a path given up has none left.
TEST_F(NavTest, DistanceLeftIsTheLastFramesWhenEverItIsAsked) {
  load(kLevel);
  NavAgent& a = agent("zombie");
  a.setDestination({0, 0, 10});
  frames(1);
  float before = a.remainingDistance();
  for (int unasked : {1, 20, 45}) {
    frames(unasked);
    const float left = a.remainingDistance();
    const float way = wayLength(world, pos("zombie"), {0, 0, 10});
    EXPECT_LT(left, before - 0.01f) << unasked;
    before = left;
    EXPECT_NEAR(left, way, 0.05f * way + 0.3f) << unasked;
    EXPECT_EQ(a.remainingDistance(), left);
    // A new destination is taken up in the next frame: until then the distance is the old one.
    a.setDestination({1, 0, 10});
    EXPECT_EQ(a.remainingDistance(), left);
    a.setDestination({0, 0, 10});
  }
  a.resetPath();
  EXPECT_EQ(a.remainingDistance(), 0);
  frames(2);
  EXPECT_EQ(a.remainingDistance(), 0);
  EXPECT_FALSE(a.hasPath());
}

// A world without physics or navigation answers from empty stand-ins of its own; a later world
// gets its own, never one that still points at a world that is gone.
// Level of detail: only agents that opted in with a detail range, further than it from the
// focus and out of view, steer with less detail; everyone still walks to the destination.
TEST_F(NavTest, OnlyFarAgentsOutOfViewSteerWithLessDetail) {
  load(R"({"objects": [
    {"name": "floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "player", "position": [-15, 0, -15]},
    {"name": "near", "position": [-12, 0, -15],
     "components": [{"type": "NavAgent", "speed": 4, "detailRange": 10}]},
    {"name": "far", "position": [15, 0, 15],
     "components": [{"type": "NavAgent", "speed": 4, "detailRange": 10}]},
    {"name": "plain", "position": [15, 0, -15], "components": [{"type": "NavAgent", "speed": 4}]}
  ]})");
  NavWorld& nav = navigation(world);
  for (const char* name : {"near", "far", "plain"}) agent(name).setDestination({-10, 0, -10});
  frames(1);
  EXPECT_EQ(nav.reducedAgents(), 0) << "no focus: all in full detail";

  // Seen: everything whose centre lies at x > 10.
  bool farSeen = false;
  nav.setDetailFocus(world.find("player"), [&] {
    NavWorld::SeenTest seen;
    if (farSeen) seen = [](Vec3 c, float) { return c.x > 10; };
    return seen;
  });
  frames(1);
  EXPECT_EQ(nav.reducedAgents(), 1) << "only the far one, out of view";
  farSeen = true;
  frames(1);
  EXPECT_EQ(nav.reducedAgents(), 0) << "in view: full detail";
  farSeen = false;
  nav.setLevelOfDetail(false);
  frames(1);
  EXPECT_EQ(nav.reducedAgents(), 0) << "switched off";
  nav.setLevelOfDetail(true);
  frames(60 * 12);
  EXPECT_EQ(nav.reducedAgents(), 0) << "all within reach of the focus by now";
  for (const char* name : {"near", "far", "plain"})
    EXPECT_LT(distance(pos(name), Vec3{-10, 0, -10}), 2.0f) << name;
}

TEST(StandIns, EachWorldWithoutTheSystemsGetsEmptyOnesOfItsOwn) {
  for (int i = 0; i < 2; ++i) {
    World world;
    world.create("floor").add<BoxCollider>();
    EXPECT_EQ(&physics(world).world(), &world);
    EXPECT_EQ(&physics(world), &physics(world));
    EXPECT_FALSE(physics(world).rayCast({0, 5, 0}, {0, -1, 0}));
    EXPECT_EQ(&navigation(world).world(), &world);
    EXPECT_FALSE(navigation(world).hasMesh());
  }
}

}  // namespace
}  // namespace kostka
