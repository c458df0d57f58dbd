/*
 * Gives a test its own World with physics installed, a scene written as a JSON array of objects,
 * and time that moves in frames of 1/60 s. A test calls load() first, because at() looks objects
 * up by path in that world, and then frames() to let moves and contacts take place. An
 * EventRecorder on an object turns its callbacks into strings to count or compare.
 */
#pragma once
// A world with physics, scenes built from JSON text, and a component that records the
// physics events its object receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace kostka::test {

// The beginnings of contacts are also kept whole in contacts; the other events leave just their
// string.
struct EventRecorder : Component {
  std::vector<std::string> events;  // "enter:<other object>", "contact:<other object>", ...
  std::vector<Contact> contacts;
  void triggerEntered(Collider& other) override {
    events.push_back("enter:" + other.gameObject().name);
  }
  void triggerLeft(Collider& other) override {
    events.push_back("leave:" + other.gameObject().name);
  }
  void contactBegan(const Contact& c) override {
    events.push_back("contact:" + c.object->name);
    contacts.push_back(c);
  }
  void contactEnded(const Contact& c) override { events.push_back("end:" + c.object->name); }
  // Matches whole strings, so the argument holds both the kind and the other object's name.
  int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { installPhysics(world); }

  void load(const std::string& objectsJson) {
    std::string error;
    ASSERT_TRUE(
        world.loadSceneFromJson("test", "{\"objects\": " + objectsJson + "}", "test.json", &error))
        << error;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(1.0f / 60.0f);
  }
  GameObject& at(const char* path) {
    GameObject* o = world.find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  PhysicsWorld& phys() { return *findPhysics(world); }

  World world;
};

inline void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace kostka::test
