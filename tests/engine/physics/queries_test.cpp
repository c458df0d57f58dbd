// Ray casts and overlaps: exact hit points and normals on boxes (block placement builds on
// them), layers, triggers, distance limits, and colliders that follow their transforms.
#include "engine/log.h"
#include "engine/reflection.h"
#include "physics_fixture.h"

namespace kostka::test {

// Registers EventRecorder, then runs scene queries through the PhysicsTest fixture. Each test
// loads a small scene from JSON text, casts rays or asks for overlaps through phys(), and compares
// the answer with figures worked out by hand from the positions and sizes in that text. Most
// queries follow load() directly with no frame in between, so colliders must be found as soon as a
// scene is loaded. Where a test moves an object afterwards, it runs frames or calls
// syncTransforms() before asking again.
KOSTKA_REGISTER(EventRecorder) {}

namespace {

// A block of the sandbox: 2.5 units, resting on the ground at y = 0.
const char* kBlock = R"([
  {"name": "ground", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
  {"name": "c_block", "position": [0, 1.25, 0],
   "components": [{"type": "BoxCollider", "size": [2.5, 2.5, 2.5]}]}
])";

// The fourth case has a direction of length 2. From z = -3 to the face at z = -1.25 its distance
// must still be 1.75, not 0.875, so distances are in world units whatever the length of the
// direction.
TEST_F(PhysicsTest, RayHitsTheFaceOfABoxExactly) {
  load(kBlock);
  struct Case {
    Vec3 origin, dir;
    const char* object;
    Vec3 point, normal;
    float distance;
  } cases[] = {
      {{0, 10, 0}, {0, -1, 0}, "c_block", {0, 2.5f, 0}, {0, 1, 0}, 7.5f},
      {{10, 1.25f, 0}, {-1, 0, 0}, "c_block", {1.25f, 1.25f, 0}, {1, 0, 0}, 8.75f},
      {{0, 1, -20}, {0, 0, 1}, "c_block", {0, 1, -1.25f}, {0, 0, -1}, 18.75f},
      {{0.5f, 2, -3}, {0, 0, 2}, "c_block", {0.5f, 2, -1.25f}, {0, 0, -1}, 1.75f},
      {{5, 3, 5}, {0, -1, 0}, "ground", {5, 0, 5}, {0, 1, 0}, 3},
  };
  for (const Case& c : cases) {
    auto hit = phys().rayCast(c.origin, c.dir);
    ASSERT_TRUE(hit) << c.object;
    EXPECT_EQ(hit->object->name, c.object);
    EXPECT_EQ(hit->point, c.point);
    EXPECT_EQ(hit->normal, c.normal);
    EXPECT_FLOAT_EQ(hit->distance, c.distance);
  }
  // Placing on a face: the hit block's centre plus the normal times a block.
  auto top = phys().rayCast({0, 10, 0}, {0, -1, 0});
  // The block's centre is at y = 1.25, and 1.25 + 1 * 2.5 = 3.75 is the centre of a block stacked
  // on it. This works because the hit gives the transform of the object, not of the hit point.
  EXPECT_EQ(top->transform().position() + top->normal * 2.5f, Vec3(0, 3.75f, 0));
  auto side = phys().rayCast({10, 1.25f, 0}, {-1, 0, 0});
  EXPECT_EQ(side->transform().position() + side->normal * 2.5f, Vec3(2.5f, 1.25f, 0));
}

// A box with half size 1 turned by 45 degrees has its vertical edge sqrt(2), about 1.414, from its
// centre, so the ray meets it at z = -1.414.
TEST_F(PhysicsTest, RayOnATurnedBoxReportsTheTurnedNormal) {
  load(R"([{"name": "box", "euler": [0, 45, 0],
            "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}])");
  auto hit = phys().rayCast({0, 0, -10}, {0, 0, 1});
  ASSERT_TRUE(hit);
  // The box's edge faces the ray; the face hit is one of the two beside it.
  EXPECT_NEAR(hit->point.z, -std::sqrt(2.0f), 1e-4f);
  // Either face beside the edge is a right answer, so the sign of x is left open. Only its size,
  // about 0.707, is fixed.
  EXPECT_NEAR(std::fabs(hit->normal.x), std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(hit->normal.z, -std::sqrt(0.5f), 1e-4f);
}

// Along the ray the surfaces come at z = 4.5 (near), 9 (zone) and 19.5 (far). Each query removes
// some of them by layer, trigger setting or length, and the nearest one left must be the answer.
TEST_F(PhysicsTest, RayLengthLayersAndTriggersDecideWhatIsHit) {
  load(R"([
    {"name": "near", "position": [0, 0, 5], "layer": "IgnoreRay",
     "components": [{"type": "BoxCollider"}]},
    {"name": "zone", "position": [0, 0, 10],
     "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true}]},
    {"name": "far", "position": [0, 0, 20], "components": [{"type": "SphereCollider"}]}
  ])");
  auto name = [](const std::optional<RayHit>& h) { return h ? h->object->name : "nothing"; };
  Vec3 o{0, 0, 0}, d{0, 0, 1};
  // The default mask leaves out the IgnoreRay layer, so "near" is passed over, while triggers
  // count unless the caller asks to ignore them.
  EXPECT_EQ(name(phys().rayCast(o, d)), "zone");
  EXPECT_EQ(name(phys().rayCast(o, d, kUnlimited, LayerMask::defaults(), Triggers::Ignore)), "far");
  EXPECT_EQ(name(phys().rayCast(o, d, kUnlimited, LayerMask::everything())), "near");
  // The zone's surface is at 10 - 1 = 9. A length of 8.9 stops short of it, and a length of
  // exactly 9 still reaches it, so the limit is inclusive.
  EXPECT_EQ(name(phys().rayCast(o, d, 8.9f)), "nothing");
  EXPECT_EQ(name(phys().rayCast(o, d, 9.0f)), "zone");
  EXPECT_EQ(name(phys().rayCast(o, -d)), "nothing");
  EXPECT_EQ(
      name(phys().rayCast(o, d, kUnlimited, ~LayerMask::fromNames({"Default"}, world.resources()))),
      "near");
  // A ray from inside a collider passes out of it.
  EXPECT_EQ(name(phys().rayCast({0, 0, 20}, d)), "nothing");
  // The ray starts at the zone's centre, so the zone is not reported, and "near" lies behind the
  // start even though the mask lets it in.
  EXPECT_EQ(name(phys().rayCast({0, 0, 10}, d, kUnlimited, LayerMask::everything())), "far");

  // Hits must come back nearest first, and the trigger is among them.
  auto all = phys().rayCastAll(o, d, kUnlimited, LayerMask::everything());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].object->name, "near");
  EXPECT_EQ(all[1].object->name, "zone");
  EXPECT_EQ(all[2].object->name, "far");
  EXPECT_FLOAT_EQ(all[2].distance, 19.5f);
}

// A capsule's height includes both round ends. The pole of height 4 therefore ends at y = 2, and
// the lying one of height 6 reaches 3 units either way from x = 10.
TEST_F(PhysicsTest, CapsulesAndSpheresAreHitOnTheirSurface) {
  load(R"([
    {"name": "pole", "position": [0, 0, 0],
     "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 4}]},
    {"name": "lying", "position": [10, 0, 0],
     "components": [{"type": "CapsuleCollider", "radius": 1, "height": 6, "direction": "X"}]}
  ])");
  // At y = 1 the ray meets the straight part of the pole, which runs to 2 - 0.5 = 1.5, so the
  // normal is purely sideways.
  auto side = phys().rayCast({-5, 1, 0}, {1, 0, 0});
  ASSERT_TRUE(side);
  expectNear(side->point, {-0.5f, 1, 0});
  expectNear(side->normal, {-1, 0, 0});
  auto cap = phys().rayCast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(cap);
  expectNear(cap->point, {0, 2, 0});
  auto end = phys().rayCast({20, 0, 0}, {-1, 0, 0});
  ASSERT_TRUE(end);
  expectNear(end->point, {13, 0, 0});
  expectNear(end->normal, {1, 0, 0});
}

// The vertices lie at y = 0 in the object's own space, so with the object at y = 1 the hit is at y
// = 1. One sheet of triangles must be hit from both sides.
TEST_F(PhysicsTest, MeshColliderIsHitOnItsTriangles) {
  load(R"([{"name": "ramp", "position": [0, 1, 0], "components": [{"type": "MeshCollider",
     "vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5], [-5, 0, 5]],
     "triangles": [0, 2, 1, 0, 3, 2]}]}])");
  auto down = phys().rayCast({1, 10, 2}, {0, -1, 0});
  ASSERT_TRUE(down);
  expectNear(down->point, {1, 1, 2});
  expectNear(down->normal, {0, 1, 0});
  // From below the normal faces the ray too.
  auto up = phys().rayCast({1, -10, 2}, {0, 1, 0});
  ASSERT_TRUE(up);
  expectNear(up->normal, {0, -1, 0});
}

TEST_F(PhysicsTest, CollidersFollowTheirObjectAndParent) {
  load(R"([{"name": "parent", "children": [{"name": "c_block", "position": [0, 0, 3],
            "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}]}])");
  EXPECT_TRUE(phys().rayCast({0, 10, 3}, {0, -1, 0}));
  at("parent").transform().setPosition({20, 0, 0});
  // The move was made on the parent alone; running frames carries it to the child's collider.
  frames(2);
  EXPECT_FALSE(phys().rayCast({0, 10, 3}, {0, -1, 0}));
  auto hit = phys().rayCast({20, 10, 3}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->point, Vec3(20, 1, 3));
  // Scale applies, and syncTransforms brings a move in at once.
  at("parent").transform().setLocalScale({2, 2, 2});
  // The parent's scale acts on the child's offset and on its box: z goes from 3 to 6, and the half
  // height from 1 to 2, which puts the top at y = 2.
  phys().syncTransforms();
  hit = phys().rayCast({20, 10, 6}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->point, Vec3(20, 2, 6));
  // A disabled collider is out of the world; enabled again, it is back.
  auto* box = at("parent/c_block").component<BoxCollider>();
  // No frame or sync comes between the switch and the next ray, so both switching off and
  // switching on must take effect at once.
  box->setEnabled(false);
  EXPECT_FALSE(phys().rayCast({20, 10, 6}, {0, -1, 0}));
  box->setEnabled(true);
  EXPECT_TRUE(phys().rayCast({20, 10, 6}, {0, -1, 0}));
}

TEST_F(PhysicsTest, OverlapsListCollidersInAStableOrder) {
  load(R"([
    {"name": "a", "position": [0, 0, 10], "components": [{"type": "BoxCollider"}]},
    {"name": "b", "position": [0, 0, 40], "components": [{"type": "SphereCollider"}]},
    {"name": "c", "position": [3, 0, 70], "components": [{"type": "BoxCollider"}]},
    {"name": "d", "position": [0, 0, -10], "components": [{"type": "BoxCollider"}]},
    {"name": "e", "position": [0, 0, 60], "layer": "IgnoreRay",
     "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "f", "position": [0, 0, 90], "components": [{"type": "CapsuleCollider"}]},
    {"name": "g", "position": [4, 200, 0], "components": [{"type": "Body", "useGravity": false}],
     "children": [{"name": "h", "position": [0, 0, 0], "components": [{"type": "SphereCollider"}]},
                  {"name": "i", "position": [0, 0, 20], "components": [{"type": "CapsuleCollider"}]}]}
  ])");
  // Joins the names in the order returned, so one string comparison checks both which colliders
  // were found and their order.
  auto names = [](const std::vector<Collider*>& list) {
    std::string s;
    for (Collider* c : list) s += c->gameObject().name;
    return s;
  };
  // A box 8 wide and 80 deep whose centre lies 40 ahead.
  EXPECT_EQ(names(phys().overlapBox({0, 0, 40}, {4, 50, 40})), "abc");
  // "e" at z = 60 comes after "c" at z = 70, so the order follows the scene's listing and not the
  // distance.
  EXPECT_EQ(names(phys().overlapBox({0, 0, 40}, {4, 50, 40}, {}, LayerMask::everything())), "abce");
  EXPECT_EQ(names(phys().overlapBox({0, 0, 40}, {4, 50, 40}, {}, LayerMask::everything(),
                                    Triggers::Ignore)),
            "abc");
  // Turned a quarter about y the box lies across the x axis.
  EXPECT_EQ(names(phys().overlapBox({0, 0, 0}, {4, 50, 40}, Quat::euler(0, 90, 0))), "");
  // The near faces of "a" and "d" are 9.5 from the origin, within a radius of 10 but outside one
  // of 8.
  EXPECT_EQ(names(phys().overlapSphere({0, 0, 0}, 10)), "ad");
  EXPECT_EQ(names(phys().overlapSphere({0, 0, 0}, 8)), "");
  // Capsules, and the parts of a body one by one.
  EXPECT_EQ(names(phys().overlapBox({0, 0, 91}, {1, 1, 1})), "f");
  // The sphere reaches down to y = 0.9 here and to y = 1.1 on the next line, which brackets the
  // top of the capsule.
  EXPECT_EQ(names(phys().overlapSphere({0, 1.9f, 90}, 1)), "f");
  EXPECT_EQ(names(phys().overlapSphere({0, 2.1f, 90}, 1)), "");
  // The box spans z from -0.6 to 20.6 and takes in both children. They are listed as separate
  // colliders, although they belong to one body.
  EXPECT_EQ(names(phys().overlapBox({4, 200, 10}, {1, 1, 10.6f})), "hi");
  EXPECT_EQ(names(phys().overlapBox({4, 200, 19}, {1, 1, 1})), "i");
  // The box ends at z = 19, short of the capsule's surface at 19.5.
  EXPECT_EQ(names(phys().overlapBox({4, 200, 18}, {1, 1, 1})), "");
}

TEST_F(PhysicsTest, BadSizesAreLoggedAndSkipped) {
  // Clears out earlier messages, so that the lines taken after load() come from this scene.
  log::takeRecent();
  load(R"([
    {"name": "flat", "components": [{"type": "BoxCollider", "size": [1, 0, 1]}]},
    {"name": "dot", "position": [0, 0, 5],
     "components": [{"type": "SphereCollider", "radius": -1}]},
    {"name": "heavy", "position": [0, 0, 10],
     "components": [{"type": "SphereCollider"}, {"type": "Body", "mass": -3}]}
  ])");
  auto lines = log::takeRecent();
  auto logged = [&](const std::string& what) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(logged("'flat'"));
  EXPECT_TRUE(logged("'dot'"));
  EXPECT_TRUE(logged("'heavy'"));
  // A mass of -3 is replaced by 1, and the body itself is kept.
  EXPECT_EQ(at("heavy").component<Body>()->mass(), 1.0f);
  // The ray runs through the places of "flat" and "dot" first. Reaching "heavy" shows that neither
  // bad collider joined the world.
  auto hit = phys().rayCast({0, 0, -5}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name, "heavy");
  // Nothing is checked afterwards; the steps just have to run with this scene loaded.
  frames(10);
}

}  // namespace
}  // namespace kostka::test
