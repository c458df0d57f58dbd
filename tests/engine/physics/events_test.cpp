// Bodies, triggers and contacts: events once per crossing and touch, to both sides and to the
// body's object; ignored pairs; forces against impulses; compound bodies.
#include "physics_fixture.h"

namespace kostka::test {
namespace {

// Runs small JSON scenes through the physics world and checks what the EventRecorder components
// heard and where the bodies ended up. A scene is loaded, its components are fetched by object
// name or path, something is moved, pushed or switched, and frames() lets the world react before
// the checks. A recorded event is a string of its kind and the other object's name, so renaming an
// object in a scene also changes the expected events. Some tests compare the whole list, which
// fixes the order; others only count one event. The throwing scene kThrow serves several tests,
// and the test that compares two runs builds its own worlds from it.
TEST_F(PhysicsTest, TriggerSeesEachCrossingOnce) {
  load(R"([
    {"name": "gate", "components": [
      {"type": "BoxCollider", "size": [2, 4, 2], "isTrigger": true}, {"type": "EventRecorder"}]},
    {"name": "walker", "position": [-5, 0, 0], "components": [
      {"type": "SphereCollider", "radius": 0.5}, {"type": "Body", "kinematic": true},
      {"type": "EventRecorder"}]}
  ])");
  auto& gate = *at("gate").component<EventRecorder>();
  auto& walker = *at("walker").component<EventRecorder>();
  Transform& t = at("walker").transform();
  // Across and back again, a small step each frame.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= 100; ++i) {
      // The sphere reaches 0.5 and the gate 1 from their centres, so they overlap while x is
      // between -1.5 and 1.5. Steps of 0.1 put many frames inside that span.
      float x = -5 + 0.1f * i;
      // The second pass starts at 5, where the first ended. A jump back to -5 would be a move
      // across the gate that the expected events do not count.
      t.setPosition({pass == 0 ? x : -x, 0, 0});
      frames(1);
    }
  frames(3);
  EXPECT_EQ(gate.events, (std::vector<std::string>{"enter:walker", "leave:walker", "enter:walker",
                                                   "leave:walker"}));
  EXPECT_EQ(walker.events,
            (std::vector<std::string>{"enter:gate", "leave:gate", "enter:gate", "leave:gate"}));
}

// A static trigger made around a body at rest (a block placed over the player) sees it at
// once, though the body never moves again; with few moving bodies and with many.
TEST_F(PhysicsTest, AStaticTriggerMadeAroundARestingBodySeesIt) {
  for (int movers : {1, 80}) {
    std::string objects = "[";
    // The spheres stand 3 apart with a radius of 0.5, so they never touch each other, and the gate
    // can enclose one of them alone.
    for (int i = 0; i < movers; ++i)
      objects += std::string(i ? "," : "") + R"({"name": "walker)" + std::to_string(i) +
                 R"(", "position": [)" + std::to_string(3 * i) + R"(, 0, 0], "components": [
        {"type": "SphereCollider", "radius": 0.5}, {"type": "Body", "kinematic": true},
        {"type": "EventRecorder"}]})";
    load(objects + "]");
    // The bodies settle before the gate exists, so what it hears cannot come from their own
    // arrival.
    frames(10);
    GameObject& gate = world.create("gate");
    // The gate goes around the last walker: with 80 movers that is x = 237, the box covers 236 to
    // 238, and the neighbour at 234 reaches only to 234.5.
    gate.transform().setPosition({3.0f * float(movers - 1), 0, 0});
    auto& gateEvents = gate.add<EventRecorder>();
    auto& box = gate.add<BoxCollider>();
    // Size and trigger flag are both set before the next frame, so no step runs with the box in
    // its default state.
    box.setSize({2, 2, 2});
    box.setTrigger(true);
    frames(2);
    EXPECT_EQ(gateEvents.events,
              (std::vector<std::string>{"enter:walker" + std::to_string(movers - 1)}))
        << movers << " moving bodies";
    EXPECT_EQ(at(("walker" + std::to_string(movers - 1)).c_str())
                  .component<EventRecorder>()
                  ->count("enter:gate"),
              1);
  }
}

// Enemies' spheres: triggers on children of kinematic bodies see each other, the other's body
// and their own body, each pair once per crossing.
TEST_F(PhysicsTest, MovingTriggersSeeEachOtherAndTheBodies) {
  load(R"([
    {"name": "a", "components": [
      {"type": "CapsuleCollider", "radius": 0.5}, {"type": "Body", "kinematic": true}],
     "children": [{"name": "zoneA", "components": [
      {"type": "SphereCollider", "radius": 2, "isTrigger": true}, {"type": "EventRecorder"}]}]},
    {"name": "b", "position": [-10, 0, 0], "components": [
      {"type": "CapsuleCollider", "radius": 0.5}, {"type": "Body", "kinematic": true}],
     "children": [{"name": "zoneB", "components": [
      {"type": "SphereCollider", "radius": 2, "isTrigger": true}, {"type": "EventRecorder"}]}]}
  ])");
  auto& zoneA = *at("a/zoneA").component<EventRecorder>();
  auto& zoneB = *at("b/zoneB").component<EventRecorder>();
  Transform& t = at("b").transform();
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= 200; ++i) {
      // The two zones meet at a distance of 4 (2 + 2), and b's capsule enters zoneA at 2.5 (2 +
      // 0.5). Coming in, the zone is therefore seen before the body; going out, the body leaves
      // first.
      float x = -10 + 0.1f * float(i);
      t.setPosition({pass == 0 ? x : -x, 0, 0});
      frames(1);
    }
  frames(3);
  const std::vector<std::string> crossing = {"enter:zoneB", "enter:b", "leave:b", "leave:zoneB"};
  // zoneA surrounds its own body from the start and never parts from it, so this enter comes once,
  // ahead of the crossings, and has no matching leave.
  std::vector<std::string> expected = {"enter:a"};
  for (int pass = 0; pass < 2; ++pass)
    expected.insert(expected.end(), crossing.begin(), crossing.end());
  EXPECT_EQ(zoneA.events, expected);
  EXPECT_EQ(zoneB.count("enter:zoneA"), 2);
  EXPECT_EQ(zoneB.count("leave:zoneA"), 2);
  EXPECT_EQ(zoneB.count("enter:a"), 2);
  // zoneB is carried along by b in every frame, yet its overlap with its own body must hold: one
  // enter and no leave, however far they travel together.
  EXPECT_EQ(zoneB.count("enter:b"), 1);
  EXPECT_EQ(zoneB.count("leave:b"), 0);
}

TEST_F(PhysicsTest, SwitchingATriggerOffEndsItsOverlapQuietly) {
  load(R"([
    {"name": "zone", "components": [
      {"type": "SphereCollider", "radius": 3, "isTrigger": true}, {"type": "EventRecorder"}]},
    {"name": "guest", "components": [{"type": "SphereCollider"},
      {"type": "Body", "kinematic": true}]}
  ])");
  auto& zone = *at("zone").component<EventRecorder>();
  frames(3);
  EXPECT_EQ(zone.events, std::vector<std::string>{"enter:guest"});
  at("zone").component<SphereCollider>()->setEnabled(false);
  frames(3);
  // The list is unchanged: an overlap that ends because the collider is disabled gives no leave
  // event.
  EXPECT_EQ(zone.events, std::vector<std::string>{"enter:guest"});
  at("zone").component<SphereCollider>()->setEnabled(true);
  frames(3);
  // Disabling also forgot the overlap, so the guest, who never moved, is reported as entering
  // anew.
  EXPECT_EQ(zone.events, (std::vector<std::string>{"enter:guest", "enter:guest"}));
}

// The ground's top is at y = 0 and the ball's radius is 0.25, so it falls 2.75 and rests with its
// centre at 0.25. The text must stay a bare array, because one test wraps it in an object under
// "objects".
const char* kThrow = R"([
  {"name": "ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [100, 1, 100]}, {"type": "EventRecorder"}]},
  {"name": "granat", "position": [0, 3, 0], "components": [
    {"type": "SphereCollider", "radius": 0.25}, {"type": "Body", "mass": 0.5},
    {"type": "EventRecorder"}]}
])";

TEST_F(PhysicsTest, ThrownBodyTouchesTheGroundOnce) {
  load(kThrow);
  auto* body = at("granat").component<Body>();
  body->addForce({0, 0, 250});  // a push over one physics step: 10 units per second
  frames(90);
  auto& ball = *at("granat").component<EventRecorder>();
  auto& ground = *at("ground").component<EventRecorder>();
  EXPECT_EQ(ball.count("contact:ground"), 1);
  EXPECT_EQ(ground.count("contact:granat"), 1);
  // Stops the test here if nothing was recorded, since the next line reads the first contact.
  ASSERT_FALSE(ball.contacts.empty());
  const Contact& c = ball.contacts[0];
  EXPECT_EQ(c.ownCollider, at("granat").component<SphereCollider>());
  EXPECT_EQ(c.collider, at("ground").component<BoxCollider>());
  // The ground has a collider but no Body, so the contact names no body on the other side.
  EXPECT_EQ(c.body, nullptr);
  EXPECT_NEAR(c.point.y, 0, 0.05f);
  // Seen from the ball, the normal points away from the ground towards the ball.
  expectNear(c.normal, {0, 1, 0}, 0.05f);
  EXPECT_GT(c.relativeVelocity.magnitude(), 5);
  // It lies on the ground, further along.
  EXPECT_NEAR(at("granat").transform().position().y, 0.25f, 0.05f);
  EXPECT_GT(at("granat").transform().position().z, 3);
}

TEST_F(PhysicsTest, ForceActsForOneStepImpulseAtOnce) {
  load(R"([
    {"name": "a", "components": [{"type": "SphereCollider"},
      {"type": "Body", "mass": 2, "useGravity": false}]},
    {"name": "b", "position": [10, 0, 0], "components": [{"type": "SphereCollider"},
      {"type": "Body", "mass": 2, "useGravity": false}]}
  ])");
  auto* a = at("a").component<Body>();
  auto* b = at("b").component<Body>();
  a->addForce({100, 0, 0});
  b->addForce({100, 0, 0}, ForceMode::Impulse);
  // The plain force waits for the next physics step, while the impulse has already changed the
  // velocity by 100 / 2 = 50.
  expectNear(a->velocity(), {0, 0, 0});
  expectNear(b->velocity(), {50, 0, 0});
  frames(2);                             // one physics step
  expectNear(a->velocity(), {1, 0, 0});  // 100 N / 2 kg over 0.02 s
  frames(12);
  expectNear(a->velocity(), {1, 0, 0});  // the force is spent
  expectNear(b->velocity(), {50, 0, 0});
  // Frozen axes and torque.
  a->setConstraints(FreezePositionX | FreezeRotationY);
  // Freezing an axis also drops the speed the body already had along it, here 1, without waiting
  // for a step.
  expectNear(a->velocity(), {0, 0, 0});
  a->addTorque({0, 10, 0}, ForceMode::Impulse);
  // VelocityChange leaves the mass out: 2 gives a speed of 2, where an impulse of 2 on this mass
  // of 2 would give 1.
  a->addForce({0, 0, 2}, ForceMode::VelocityChange);
  expectNear(a->angularVelocity(), {0, 0, 0});
  expectNear(a->velocity(), {0, 0, 2});
  EXPECT_EQ(a->freezePosition(), "x");
  EXPECT_EQ(a->freezeRotation(), "y");
}

TEST_F(PhysicsTest, IgnoredPairsPassThroughEachOther) {
  load(kThrow);
  phys().ignoreCollision(*at("granat").component<Collider>(), *at("ground").component<Collider>());
  // Asked with the colliders in the opposite order, since ignoring holds for the pair whichever
  // comes first.
  EXPECT_TRUE(phys().collisionIgnored(*at("ground").component<Collider>(),
                                      *at("granat").component<Collider>()));
  frames(60);
  EXPECT_LT(at("granat").transform().position().y, -1);
  EXPECT_TRUE(at("granat").component<EventRecorder>()->events.empty());
}

TEST_F(PhysicsTest, IgnoringTouchingBodiesEndsTheirContactQuietly) {
  load(kThrow);
  frames(60);
  auto& ball = *at("granat").component<EventRecorder>();
  // The ball must have landed by now, or the missing end event below would prove nothing.
  ASSERT_EQ(ball.count("contact:ground"), 1);
  phys().ignoreCollision(*at("granat").component<Collider>(), *at("ground").component<Collider>());
  frames(60);
  EXPECT_EQ(ball.count("end:ground"), 0);
  // The ball lay at rest, and still has to start falling once the ground no longer holds it.
  EXPECT_LT(at("granat").transform().position().y, -1);
  phys().ignoreCollision(*at("granat").component<Collider>(), *at("ground").component<Collider>(),
                         false);
  EXPECT_FALSE(phys().collisionIgnored(*at("ground").component<Collider>(),
                                       *at("granat").component<Collider>()));
}

TEST_F(PhysicsTest, BodyMovesWithTheCollidersOfItsChildren) {
  load(R"([
    {"name": "ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
    {"name": "car", "position": [0, 3, 0], "components": [
      {"type": "Body", "mass": 10}, {"type": "EventRecorder"}],
     "children": [
      {"name": "left", "position": [-1, 0, 0], "tag": "car_Col",
       "components": [{"type": "BoxCollider"}, {"type": "EventRecorder"}]},
      {"name": "right", "position": [1, 0, 0], "tag": "car_Col",
       "components": [{"type": "BoxCollider"}]},
      {"name": "reach", "components": [
        {"type": "SphereCollider", "radius": 3, "isTrigger": true}]}
     ]}
  ])");
  auto* car = at("car").component<Body>();
  // Only the two solid boxes count; the trigger on "reach" is not among the body's colliders.
  EXPECT_EQ(car->colliders().size(), 2u);
  frames(120);
  // Resting on both boxes, level.
  EXPECT_NEAR(at("car").transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(at("car/right").transform().position().x, 1, 0.05f);
  // Triggers are left out because the "reach" sphere, of radius 3, surrounds the boxes and would
  // otherwise be met first from above.
  auto hit =
      phys().rayCast({1, 10, 0}, {0, -1, 0}, kUnlimited, LayerMask::defaults(), Triggers::Ignore);
  ASSERT_TRUE(hit);
  // The hit names the child that carries the collider, while its body is the one on the parent.
  EXPECT_EQ(hit->object->name, "right");
  EXPECT_EQ(hit->body, car);
  // Contacts reach the child's own object and the body's object.
  EXPECT_GE(at("car").component<EventRecorder>()->count("contact:ground"), 1);
  EXPECT_EQ(at("car/left").component<EventRecorder>()->count("contact:ground"), 1);
  // The trigger child moves with the body too.
  auto reach = phys().overlapSphere({0, 0.5f, 0}, 0.1f);
  // The probe sits in the gap between the boxes, which ends at x = -0.5 and 0.5, and above the
  // ground, so "reach" is all it can find. It would miss if the trigger had stayed at height 3.
  EXPECT_EQ(reach.size(), 1u);
  // Without its body the colliders stay where they are, static.
  world.destroy(*car);
  frames(2);
  EXPECT_EQ(at("car/left").component<BoxCollider>()->body(), nullptr);
  Vec3 before = at("car").transform().position();
  frames(30);
  expectNear(at("car").transform().position(), before);
  EXPECT_TRUE(
      phys().rayCast({1, 10, 0}, {0, -1, 0}, kUnlimited, LayerMask::defaults(), Triggers::Ignore));
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushes) {
  load(R"([
    {"name": "pusher", "position": [-3, 0, 0], "components": [
      {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Body", "kinematic": true}]},
    {"name": "crate", "components": [
      {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Body", "useGravity": false}]}
  ])");
  auto* pusher = at("pusher").component<Body>();
  for (int i = 0; i < 60; ++i) {
    // Sixty moves of 0.05 lead from -3 to 0. The tight tolerance below would show even one lost
    // move.
    pusher->moveTo(pusher->position() + Vec3{0.05f, 0, 0});
    frames(1);
  }
  EXPECT_NEAR(at("pusher").transform().position().x, 0, 1e-4f);
  // Unit boxes touch with their centres 1 apart, so a pusher that ends at 0 must have shoved the
  // crate well clear of its start.
  EXPECT_GT(at("crate").transform().position().x, 0.5f);
  // Made dynamic, it falls.
  pusher->setKinematic(false);
  frames(30);
  EXPECT_LT(at("pusher").transform().position().y, -1);
}

TEST_F(PhysicsTest, SameInputsGiveTheSameMotion) {
  auto run = [&] {
    // Each run has a world of its own, so nothing left over from the first can influence the
    // second.
    World w;
    installPhysics(w);
    std::string err;
    EXPECT_TRUE(w.loadSceneFromJson("t", std::string("{\"objects\": ") + kThrow + "}", "t", &err))
        << err;
    GameObject* granat = w.find("granat");
    // A failed EXPECT does not end the run, so a missing ball is caught here before it is used.
    // Both runs would then return equal zero vectors, which the checks on distance reject.
    if (!granat) return Vec3{};
    granat->component<Body>()->addForce({30, 0, 250});
    for (int i = 0; i < 120; ++i) w.step(1.0f / 60.0f);
    return granat->transform().position();
  };
  Vec3 a = run(), b = run();
  // Compared exactly, without a tolerance: the same inputs must give identical coordinates.
  EXPECT_EQ(a, b);
  // Two runs of a body that never moved would agree too: it flew along the push and landed.
  EXPECT_GT(a.z, 5.0f);
  EXPECT_GT(a.x, 0.1f);
  EXPECT_LT(a.y, 1.0f);
}

TEST_F(PhysicsTest, SleepingBodiesWakeWhenPushed) {
  load(kThrow);
  frames(300);
  auto* body = at("granat").component<Body>();
  EXPECT_TRUE(body->isSleeping());
  body->addForce({0, 0, 5}, ForceMode::Impulse);
  // Checked before any frame runs, so the impulse itself has to wake the body.
  EXPECT_FALSE(body->isSleeping());
  frames(6);
  EXPECT_GT(at("granat").transform().position().z, 0.1f);
}

TEST_F(PhysicsTest, ANewSceneEmptiesThePhysicsWorld) {
  load(kThrow);
  GameObject& kept = world.create("kept");
  kept.add<SphereCollider>();
  world.keepAcrossLoads(kept);
  frames(30);
  // The ground, the ball and the kept sphere; only the ball has a Body.
  EXPECT_EQ(phys().colliderCount(), 3u);
  EXPECT_EQ(phys().bodyCount(), 1u);
  load(R"([{"name": "floor", "components": [{"type": "BoxCollider"}]}])");
  // The new floor and the kept sphere, whose collider outlives the load together with its object.
  EXPECT_EQ(phys().colliderCount(), 2u);
  EXPECT_EQ(phys().bodyCount(), 0u);
  frames(30);
  EXPECT_FALSE(phys().rayCast({0, 3, 0}, {0, 0, 1}));
  auto hit = phys().rayCast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name, "kept");
  world.clear();
  // Unlike loading a scene, clearing the world also removes the object kept across loads.
  EXPECT_EQ(phys().colliderCount(), 0u);
}

}  // namespace
}  // namespace kostka::test
