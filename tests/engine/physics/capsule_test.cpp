// The character capsule on a floor: walking, stopping at a wall, climbing a low step, falling
// off an edge; and a wheeled vehicle driving on the same floor.
#include "engine/physics/character_capsule.h"
#include "engine/physics/wheeled_vehicle.h"
#include "physics_fixture.h"

namespace kostka::test {
namespace {

// A floor 20 long (z from -10 to 10), a wall across it at z = 6 on the left half, a low step
// on the right.
const char* kFloor = R"([
  {"name": "floor", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "wall", "position": [-5, 2, 6],
   "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]},
  {"name": "step", "position": [5, 0.1, 6],
   "components": [{"type": "BoxCollider", "size": [10, 0.2, 1]}]},
  {"name": "Gracz", "tag": "Player", "position": [-5, 0, 0],
   "components": [{"type": "CharacterCapsule", "radius": 0.5, "height": 2}]}
])";

class CapsuleTest : public PhysicsTest {
 protected:
  CharacterCapsule& capsule() { return *at("Gracz").component<CharacterCapsule>(); }
  Vec3 pos() { return at("Gracz").transform().position(); }
  // Walks for `seconds` of physics steps at a velocity.
  void walk(Vec3 velocity, float seconds) {
    int steps = int(seconds / Clock::kPhysicsStep + 0.5f);
    world.clock().inPhysicsStep = true;
    for (int i = 0; i < steps; ++i) capsule().simpleMove(velocity);
    world.clock().inPhysicsStep = false;
  }
};

TEST_F(CapsuleTest, WalksOnTheFloorAndStandsOnIt) {
  load(kFloor);
  walk({0, 0, 0}, 0.5f);
  EXPECT_TRUE(capsule().isGrounded());
  EXPECT_NEAR(pos().y, 0, 0.05f);
  walk({2, 0, 0}, 1);
  EXPECT_NEAR(pos().x, -3, 0.01f);
  EXPECT_NEAR(pos().y, 0, 0.05f);
  EXPECT_TRUE(capsule().isGrounded());
  expectNear(capsule().velocity(), {2, 0, 0}, 0.01f);
}

TEST_F(CapsuleTest, StopsAtAWallAndSlidesAlongIt) {
  load(kFloor);
  walk({0, 0, 3}, 4);
  // The wall's face is at z = 5.5; the capsule's radius keeps it half a unit off.
  EXPECT_NEAR(pos().z, 4.98f, 0.03f);
  EXPECT_NEAR(pos().x, -5, 0.01f);
  EXPECT_TRUE(capsule().collisionFlags() & CollidedSides);
  // Walking into it at a slant slides along it.
  walk({1, 0, 1}, 1);
  EXPECT_NEAR(pos().x, -4, 0.05f);
  EXPECT_LT(pos().z, 5.02f);
  // Nothing gets it through the wall.
  walk({0, 0, 50}, 1);
  EXPECT_LT(pos().z, 5.02f);
}

TEST_F(CapsuleTest, ClimbsALowStepAndFallsOffTheEdge) {
  load(kFloor);
  at("Gracz").transform().setPosition({5, 0, 0});
  physics(world).syncTransforms();
  walk({0, 0, 0}, 0.2f);
  walk({0, 0, 3}, 2.5f);  // over the step at z = 6
  EXPECT_NEAR(pos().z, 7.5f, 0.01f);
  EXPECT_LT(pos().y, 0.25f);
  walk({0, 0, 3}, 1.2f);  // the floor ends at z = 10
  EXPECT_GT(pos().z, 10.5f);
  walk({0, 0, 0}, 1.0f);
  EXPECT_FALSE(capsule().isGrounded());
  EXPECT_LT(pos().y, -3);
}

TEST_F(CapsuleTest, MoveByADisplacementNeverPassesTheFloor) {
  load(kFloor);
  int flags = capsule().move({0, -5, 0});
  EXPECT_TRUE(flags & CollidedBelow);
  EXPECT_NEAR(pos().y, 0, 0.05f);
  // Straight up it goes where it is told, and comes down onto the floor again.
  capsule().move({0, 3, 0});
  EXPECT_NEAR(pos().y, 3, 0.05f);
  capsule().move({0, -9.81f * 0.02f, 0});
  EXPECT_FALSE(capsule().isGrounded());
  for (int i = 0; i < 30; ++i) capsule().move({0, -9.81f * 0.02f, 0});
  EXPECT_TRUE(capsule().isGrounded());
  EXPECT_NEAR(pos().y, 0, 0.05f);
  // A switched off capsule does not move.
  capsule().setEnabled(false);
  EXPECT_EQ(capsule().move({1, 0, 0}), CollidedNone);
  EXPECT_NEAR(pos().x, -5, 1e-4f);
}

TEST_F(CapsuleTest, TriggersAndRaysSeeTheCapsule) {
  load(std::string(kFloor).substr(0, std::string(kFloor).size() - 1) + R"(,
    {"name": "coin", "position": [-5, 1, 2], "components": [
      {"type": "SphereCollider", "radius": 0.5, "isTrigger": true}, {"type": "EventRecorder"}]}
  ])");
  walk({0, 0, 0}, 0.1f);
  frames(3);
  auto& coin = *at("coin").component<EventRecorder>();
  EXPECT_TRUE(coin.events.empty());
  walk({0, 0, 2}, 1);
  frames(3);
  EXPECT_EQ(coin.events, std::vector<std::string>{"enter:Gracz"});
  auto hit = physics(world).rayCast({-10, 1, pos().z}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->tag, "Player");
}

// Moves the capsule every physics step as the player's character does at rest: a walk at no
// speed and the constant sinking.
struct StandsAndSinks : Component {
  void physicsStep(float dt) override {
    auto* c = gameObject().component<CharacterCapsule>();
    c->simpleMove({});
    c->move({0, -9.81f * dt, 0});
  }
};

// A body flying into the capsule touches it, and both sides hear of it: a rocket at chest
// height, fast or slow, into a capsule standing still or moved every step.
TEST_F(CapsuleTest, ABodyFlyingIntoTheCapsuleTouchesBothSides) {
  struct Case {
    float speed;
    bool moved;
  };
  for (Case k : {Case{60, false}, Case{60, true}, Case{4, false}, Case{4, true}}) {
    SCOPED_TRACE(testing::Message() << "speed " << k.speed << (k.moved ? ", moved" : ""));
    load(std::string(kFloor).substr(0, std::string(kFloor).size() - 1) + R"(,
      {"name": "rakieta", "position": [-5, 1.2, -4], "components": [
        {"type": "SphereCollider", "radius": 0.5},
        {"type": "Body", "mass": 1, "useGravity": false}, {"type": "EventRecorder"}]}
    ])");
    GameObject& gracz = at("Gracz");
    auto& seen = gracz.add<EventRecorder>();
    if (k.moved) gracz.add<StandsAndSinks>();
    walk({0, 0, 0}, 0.1f);
    at("rakieta").component<Body>()->addForce({0, 0, k.speed / Clock::kPhysicsStep});
    frames(90);
    auto& rocket = *at("rakieta").component<EventRecorder>();
    EXPECT_EQ(rocket.count("contact:Gracz"), 1);
    EXPECT_EQ(seen.count("contact:rakieta"), 1);
  }
}

TEST_F(PhysicsTest, VehicleDrivesForwardAndTurnsRight) {
  load(R"([
    {"name": "floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "car", "tag": "car", "position": [0, 1.2, 0], "components": [
      {"type": "Body", "mass": 800},
      {"type": "WheeledVehicle", "wheelPositions": [[-0.9, -0.4, 1.4], [0.9, -0.4, 1.4],
                                                    [-0.9, -0.4, -1.4], [0.9, -0.4, -1.4]]}],
     "children": [{"name": "shell", "tag": "car_Col",
                   "components": [{"type": "BoxCollider", "size": [1.8, 0.6, 4]}]}]}
  ])");
  auto* car = at("car").component<WheeledVehicle>();
  frames(60);
  EXPECT_TRUE(car->wheelTouchesGround(0));
  EXPECT_NEAR(at("car").transform().position().x, 0, 0.05f);
  car->setInputs(1, 0, 0);
  frames(120);
  Vec3 p = at("car").transform().position();
  EXPECT_GT(p.z, 3);
  EXPECT_NEAR(p.x, 0, 0.3f);
  EXPECT_GT(car->speed(), 2);
  car->setInputs(1, 0, 1);
  frames(120);
  EXPECT_GT(at("car").transform().position().x, p.x + 1);
  // Backward input first brakes the car.
  car->setInputs(0, 1, 0);
  frames(180);
  EXPECT_LT(car->speed(), 0.5f);
}

}  // namespace
}  // namespace kostka::test
