#include <gtest/gtest.h>

#include "engine/profile_store.h"
#include "engine/world.h"
#include "game/core/dane.h"

using namespace kostka;
using namespace kostka::game;
using globalData::dane;

namespace {

// The character's movement component is reached by its registered name: death shows its
// death camera, hides the in-game controls and stops it.
constexpr const char* kScena = R"({"objects": [
  {"name": "GameCtrl", "components": [{"type": "instalujDane", "postacGlowna": "Gracz",
                                        "hp": "HP"}]},
  {"name": "HP", "components": [{"type": "Label", "text": "scena"}]},
  {"name": "UIGry"},
  {"name": "Gracz", "tag": "Player", "components": [
     {"type": "mainCharacterCtrl", "cameraDie": "Gracz/KameraSmierci", "UIGry": "UIGry"}],
   "children": [{"name": "KameraSmierci", "active": false}]}]})";

TEST(SmiercGracza, StopsTheCharacterAndShowsZeroHp) {
  ProfileStore profil(":memory:");
  World world;
  world.setProfile(&profil);
  std::string error;
  ASSERT_TRUE(world.loadSceneFromJson("Lvl1", kScena, "test", &error)) << error;
  world.step(1.0f / 60);
  Component* ruch = world.find("Gracz")->component("mainCharacterCtrl");
  ASSERT_TRUE(ruch);

  dane::of(world).hpGracza(-499);
  EXPECT_TRUE(ruch->enabled());
  EXPECT_TRUE(world.find("UIGry")->activeSelf());

  dane::of(world).hpGracza(-1);
  EXPECT_EQ(dane::of(world).hpWartosc, 0);
  EXPECT_FALSE(ruch->enabled());
  EXPECT_TRUE(world.find("Gracz/KameraSmierci")->activeSelf());
  EXPECT_FALSE(world.find("UIGry")->activeSelf());
}

TEST(SmiercGracza, DamageWithoutAScenePointsNowhere) {
  // Outside a level (the menu) the scene handles are gone: damage still counts and nothing
  // else happens.
  ProfileStore profil(":memory:");
  World world;
  world.setProfile(&profil);
  dane::of(world).hp = nullptr;
  dane::of(world).gameCtrl = nullptr;
  dane::of(world).postacGlowna = nullptr;
  dane::of(world).hpWartosc = 10;
  dane::of(world).hpGracza(-20);
  EXPECT_EQ(dane::of(world).hpWartosc, -10);
  world.step(3);
  EXPECT_EQ(world.sceneName(), "");
}

}  // namespace
