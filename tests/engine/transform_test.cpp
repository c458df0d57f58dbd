#include <gtest/gtest.h>

#include "engine/world.h"

using namespace kostka;

namespace {

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, EulerRoundTripsAndTurnsForwardTowardsRight) {
  expectNear(Quat::euler(0, 90, 0) * Vec3::forward(), Vec3::right());
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 270, 5}, {45, 180, 90}, {0, 359, 0}};
  for (Vec3 e : cases) {
    Vec3 back = Quat::euler(e).eulerAngles();
    // Different angle triples can mean the same rotation: compare the rotations.
    EXPECT_LT(angleBetween(Quat::euler(back), Quat::euler(e)), 0.1f) << e.x << " " << e.y;
  }
  expectNear(Quat::euler(0, 270, 0).eulerAngles(), {0, 270, 0}, 1e-3f);
  // Pitch of exactly 90 degrees (gimbal lock) still gives back the same rotation.
  Quat locked = Quat::euler(90, 30, 0);
  EXPECT_LT(angleBetween(Quat::euler(locked.eulerAngles()), locked), 0.1f);
}

TEST(Math, EulerAnglesNearGimbalLockKeepThePitch) {
  const Vec3 cases[] = {
      {89.8f, 0, 0}, {-89.75f, 20, 30}, {90, 30, 40}, {-90, 10, 20}, {89.99f, 100, 0}};
  for (Vec3 e : cases) {
    Quat q = Quat::euler(e);
    // 0.06 degrees is the resolution of angleBetween in float.
    EXPECT_LT(angleBetween(Quat::euler(q.eulerAngles()), q), 0.08f)
        << e.x << " " << e.y << " " << e.z;
  }
  EXPECT_NEAR(Quat::euler(89.8f, 0, 0).eulerAngles().x, 89.8f, 0.01f);
}

TEST(Transform, WorldAndLocalSpaceFollowTheParent) {
  World world;
  GameObject& parent = world.create("parent");
  GameObject& child = world.create("child", &parent.transform());
  parent.transform().setPosition({10, 0, 0});
  parent.transform().setEuler({0, 90, 0});
  child.transform().setLocalPosition({0, 0, 2});
  expectNear(child.transform().position(), {12, 0, 0});
  child.transform().setPosition({10, 5, 0});
  expectNear(child.transform().localPosition(), {0, 5, 0});
  // Reparenting keeps the world pose by default.
  child.transform().setParent(nullptr);
  expectNear(child.transform().position(), {10, 5, 0});
  EXPECT_EQ(world.roots().size(), 2u);
}

}  // namespace

namespace {

// Moves of a transform and of its ancestors reach its listeners, once per move, until they stop
// listening; a sibling's moves do not.
TEST(Transform, ListenersHearOfEveryMoveOfTheTransformAndItsAncestors) {
  World world;
  GameObject& root = world.create("root");
  GameObject& child = world.create("child", &root.transform());
  GameObject& sibling = world.create("sibling", &root.transform());
  int heard = 0;
  child.transform().listen([](void* who) { ++*static_cast<int*>(who); }, &heard);
  child.transform().setLocalPosition({1, 0, 0});
  root.transform().setRotation(Quat::euler(0, 90, 0));
  root.transform().setLocalScale({2, 2, 2});
  sibling.transform().setPosition({5, 0, 0});
  EXPECT_EQ(heard, 3);
  child.transform().unlisten(&heard);
  root.transform().setPosition({1, 2, 3});
  EXPECT_EQ(heard, 3);
}

}  // namespace

namespace {

// The kept map to world space agrees with mapping point by point, through rotations and uneven
// scales at every level, after moves of any ancestor and after a change of parent.
TEST(Transform, TheKeptWorldMapFollowsEveryChangeUpTheHierarchy) {
  World world;
  GameObject& a = world.create("a");
  GameObject& b = world.create("b", &a.transform());
  GameObject& c = world.create("c", &b.transform());
  GameObject& other = world.create("other");
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (GameObject* o : {&a, &b, &c}) {
      const Affine& m = o->transform().localToWorld();
      for (Vec3 p : {Vec3{}, Vec3{1, 0, 0}, Vec3{0, 2, 0}, Vec3{0.5f, -1, 3}})
        expectNear(m.point(p), o->transform().transformPoint(p), 1e-3f);
    }
  };
  a.transform().setLocalPosition({1, 2, 3});
  a.transform().setLocalEuler({10, 20, 30});
  a.transform().setLocalScale({2, 1, 0.5f});
  b.transform().setLocalPosition({0, 1, 0});
  b.transform().setLocalEuler({0, 90, 45});
  c.transform().setLocalScale({1, 3, 1});
  check("set up");
  a.transform().setLocalEuler({-40, 5, 0});
  check("the root turned");
  b.transform().setLocalScale({0.5f, 0.5f, 2});
  check("the middle scaled");
  other.transform().setPosition({-5, 0, 7});
  other.transform().setEuler({0, 180, 0});
  b.transform().setParent(&other.transform());
  check("a new parent");
  other.transform().translate({1, 1, 1});
  check("the new parent moved");
}

}  // namespace
