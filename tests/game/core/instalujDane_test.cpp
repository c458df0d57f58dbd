/*
 * Tests how a level start fills the item pages, the global state and the enemy group from the
 * profile. Each test prepares profile keys, loads a generated scene whose block page has a chosen
 * number of slots, steps one frame and reads back the icons' tags in slot order. An untouched
 * profile receives the full starting stock, so tests that want a sparse inventory must first set
 * the keys that suppress it.
 */
#include <gtest/gtest.h>

#include "engine/profile_store.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"

using namespace kostka;
using namespace kostka::game;
using globalData::dane;

namespace {

// A level scene with the real item icons and small pages: two block slots, fifty others.
std::string scena(int slotyKlockow) {
  // Builds a page of slots S0, S1 and so on, each with one empty Miejsce child, which is where an
  // icon is hung.
  auto strona = [](const char* nazwa, int sloty) {
    std::string s = std::string("{\"name\": \"") + nazwa + "\", \"children\": [";
    for (int i = 0; i < sloty; ++i)
      s += std::string(i ? "," : "") + "{\"name\": \"S" + std::to_string(i) +
           "\", \"children\": [{\"name\": \"Miejsce\"}]}";
    return s + "]}";
  };
  // The groups start inactive and at different positions, so both the activation and the player's
  // move show which one was picked. The fifty slots of strona_1 exceed the 37 items that go there,
  // so only the block page can overflow.
  return R"({"objects": [
    {"name": "GameCtrl", "components": [{"type": "instalujDane",
      "tabelaItemow1": "strona_1", "tabelaItemow2": "strona_2", "postacGlowna": "Gracz",
      "enemiesLevels": "enemiesLevels"}]},
    {"name": "Gracz"},
    {"name": "enemiesLevels", "children": [
      {"name": "L0", "active": false, "position": [1, 2, 3]},
      {"name": "L1", "active": false, "position": [-4, 1, 9]}]},
    )" + strona("strona_1", 50) +
         "," + strona("strona_2", slotyKlockow) + "]}";
}

// Collects icon tags in slot order. An empty slot adds nothing, so the size is the number of
// icons, not of slots. Each slot must have a first child, since child(0) is used unchecked.
std::vector<std::string> ikony(World& w, const char* strona) {
  std::vector<std::string> out;
  for (Transform* uchwyt : w.find(strona)->transform().children())
    for (Transform* ikona : uchwyt->child(0)->children()) out.push_back(ikona->gameObject().tag);
  return out;
}

struct StartPoziomu : ::testing::Test {
  ProfileStore profil{":memory:"};
  World world;
  StartPoziomu() { world.setProfile(&profil); }
  // Profile keys have to be set before this call, as the inventory is built during the load and
  // the single step after it.
  void zaladuj(int slotyKlockow) {
    std::string error;
    ASSERT_TRUE(world.loadSceneFromJson("Lvl1", scena(slotyKlockow), "test", &error)) << error;
    world.step(1.0f / 60);
  }
};

TEST_F(StartPoziomu, FullPageLeavesSurplusItemsUnshown) {
  zaladuj(2);
  // The two block slots take the first blocks in load (name) order; the rest keep their
  // counts but show nowhere.
  EXPECT_EQ(ikony(world, "strona_2"),
            (std::vector<std::string>{"c_cegla_jasna_klocek", "c_cegla_klocek"}));
  // This block has no slot, yet its count is written: the page size limits what is shown, not what
  // is owned.
  EXPECT_EQ(profil.getInt("c_drewno_klocek_count"), 500);
  EXPECT_EQ(profil.getInt("c_ziemia_pokryta_sniegiem_klocek_count"), 500);
  auto reszta = ikony(world, "strona_1");
  ASSERT_EQ(reszta.size(), 37u);
  EXPECT_EQ(reszta.front(), "c_biurko_obrot_x2");
  EXPECT_EQ(reszta.back(), "c_telewizor_obrot");
  // Blocks that found no room on their own page must not spill over onto this one, though it has
  // 13 free slots.
  for (auto& tag : reszta) EXPECT_EQ(tag.find("klocek"), std::string::npos) << tag;
  // Icons sit at the slot's origin at scale 2 on the screen axes.
  Transform& ikona = *world.find("strona_2/S1/Miejsce")->transform().child(0);
  EXPECT_EQ(ikona.localPosition(), Vec3::zero());
  EXPECT_EQ(ikona.localScale(), Vec3(2, 2, 0));
  EXPECT_EQ(instalujDane::getInstance(world).get(),
            world.find("GameCtrl")->component<instalujDane>());
}

TEST_F(StartPoziomu, OnlyItemsWithACountAreShown) {
  // With firstRun present no item gets its 500, so the only item keys are the two set below. The
  // monety key likewise keeps the 5 coins from becoming 1000.
  profil.setInt("firstRun", 1);
  profil.setInt("monety", 5);
  profil.setInt("c_lod_klocek_count", 0);  // present, even at 0
  profil.setInt("c_lampa_obrot_count", 3);
  // The index counts from 0, so 1 picks L1 and the player is moved to its position (-4, 1, 9).
  profil.setInt("cLvl", 1);
  zaladuj(4);
  EXPECT_EQ(ikony(world, "strona_2"), (std::vector<std::string>{"c_lod_klocek"}));
  EXPECT_EQ(ikony(world, "strona_1"), (std::vector<std::string>{"c_lampa_obrot"}));
  EXPECT_EQ(dane::of(world).monetyWartosc, 5);
  EXPECT_EQ(dane::of(world).hpWartosc, 500);
  EXPECT_TRUE(world.find("enemiesLevels/L1")->activeSelf());
  EXPECT_FALSE(world.find("enemiesLevels/L0")->activeSelf());
  EXPECT_EQ(world.find("Gracz")->transform().position(), Vec3(-4, 1, 9));
}

TEST_F(StartPoziomu, LevelIndexOutsideTheSceneLeavesItAlone) {
  // The scene has only groups 0 and 1. With 7 nothing is activated and the player stays at the
  // origin, where the scene put it.
  profil.setInt("cLvl", 7);
  zaladuj(30);
  EXPECT_FALSE(world.find("enemiesLevels/L0")->activeSelf());
  EXPECT_FALSE(world.find("enemiesLevels/L1")->activeSelf());
  EXPECT_EQ(world.find("Gracz")->transform().position(), Vec3::zero());
  // Thirty slots are more than enough, so this is the full number of block items; the two-slot
  // page of the first test therefore leaves 21 unshown.
  EXPECT_EQ(ikony(world, "strona_2").size(), 23u);
}

}  // namespace
