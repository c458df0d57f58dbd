#include <gtest/gtest.h>

#include "engine/world.h"
#include "game/enemies/zniszcz.h"

using namespace kostka;
using namespace kostka::game;

namespace {

struct Zniszcz : ::testing::Test {
  World world;
  ~Zniszcz() override { zniszcz::zniszczWPokoju = nullptr; }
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

TEST_F(Zniszcz, AMatchObjectGoesThroughTheRoomOnlyForItsOwner) {
  int przezPokoj = 0;
  bool wlasciciel = true;
  zniszcz::zniszczWPokoju = [&](GameObject&) {
    przezPokoj += 1;
    return wlasciciel;
  };
  // The owner asks the room service; the room removes every copy, this one too, later.
  Ref<GameObject> moj = &obiekt(true);
  run(0.6f);
  EXPECT_EQ(przezPokoj, 1);
  EXPECT_TRUE(moj.get());
  // Another client's copy goes locally.
  wlasciciel = false;
  Ref<GameObject> cudzy = &obiekt(true);
  run(0.6f);
  EXPECT_EQ(przezPokoj, 2);
  EXPECT_FALSE(cudzy.get());
  // Outside a match nothing asks the room.
  Ref<GameObject> zwykly = &obiekt(false);
  run(0.6f);
  EXPECT_EQ(przezPokoj, 2);
  EXPECT_FALSE(zwykly.get());
}

}  // namespace
