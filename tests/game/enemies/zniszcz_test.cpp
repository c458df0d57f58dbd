#include <gtest/gtest.h>

#include "engine/world.h"
#include "game/enemies/zniszcz.h"

using namespace kostka;
using namespace kostka::game;

namespace {

struct Zniszcz : ::testing::Test {
  World world;
  GameObject& obiekt(bool multi) {
    GameObject& o = world.create("pocisk");
    zniszcz& z = o.add<zniszcz>();
    z.czasDoZniszczenia = 0.5f;
    z.multi = multi;
    return o;
  }
  void run(float seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) world.step(1.0f / 60);
  }
};

TEST_F(Zniszcz, RemovesTheObjectWhenItsTimeIsUp) {
  Ref<GameObject> o = &obiekt(false);
  run(0.45f);
  EXPECT_TRUE(o.get());
  run(0.1f);
  EXPECT_FALSE(o.get());
}

TEST_F(Zniszcz, AMatchObjectOutsideARoomGoesLocally) {
  // No view known to a room: nobody can remove it for the others, so this copy goes alone.
  Ref<GameObject> o = &obiekt(true);
  run(0.45f);
  EXPECT_TRUE(o.get());
  run(0.1f);
  EXPECT_FALSE(o.get());
}

}  // namespace
