// The yard's MENU asks before it drops building that was never saved: what counts as a change
// to the built world, and the two taps.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/wyjscieBezZapisu.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"
#include "game/core/komunikat.h"

using namespace kostka;
using namespace kostka::game;

namespace {

// Two pieces, the second turned half round; the notice; the MENU button with nowhere to go.
constexpr const char* kScena = R"({"objects": [
  {"name": "Swiat", "components": [{"type": "zapiszDane"}], "children": [
    {"name": "a", "tag": "c_trawa_klocek", "position": [0, 1.25, 2]},
    {"name": "b", "tag": "c_lod_klocek", "position": [2.5, 1.25, 2], "euler": [0, 180, 0]}]},
  {"name": "Komunikat", "components": [{"type": "komunikat", "napis": "Komunikat/Napis",
                                        "tekst": "Komunikat/Napis"}],
   "children": [{"name": "Napis", "components": [{"type": "Label"}]}]},
  {"name": "Menu", "components": [{"type": "wyjscieBezZapisu", "swiat": "Swiat",
                                   "komunikatWyjscia": "Komunikat"}]}]})";

struct Podworko : ::testing::Test {
  ProfileStore profil{":memory:"};
  World world;
  wyjscieBezZapisu* menu = nullptr;
  GameObject* swiat = nullptr;

  void otworz() {
    world.setProfile(&profil);
    installPhysics(world);
    installRendering(world);
    std::string error;
    ASSERT_TRUE(world.loadSceneFromJson("Prison Scene", kScena, "test", &error)) << error;
    world.step(1.0f / 60);
    menu = world.find("Menu")->component<wyjscieBezZapisu>();
    swiat = world.find("Swiat");
    ASSERT_TRUE(menu && swiat);
  }
  GameObject& dostaw(const char* tag, Vec3 gdzie) {
    GameObject& o = world.create("nowy", &swiat->transform());
    o.tag = tag;
    o.transform().setPosition(gdzie);
    return o;
  }
};

TEST_F(Podworko, NothingSavedTheYardAsItOpenedIsNoChange) {
  otworz();
  EXPECT_FALSE(menu->zmieniony());
  GameObject& nowy = dostaw("c_trawa_klocek", {0, 3.75, 2});
  EXPECT_TRUE(menu->zmieniony());
  world.destroy(nowy);
  world.step(1.0f / 60);
  EXPECT_FALSE(menu->zmieniony());
  // The same piece moved, or turned a quarter, is a change.
  world.find("Swiat/a")->transform().setPosition({0, 1.25, 4.5});
  EXPECT_TRUE(menu->zmieniony());
  world.find("Swiat/a")->transform().setPosition({0, 1.25, 2});
  world.find("Swiat/b")->transform().setEuler({0, 90, 0});
  EXPECT_TRUE(menu->zmieniony());
}

TEST_F(Podworko, ASavedWorldPutBackIsNoChangeInAnyOrderAndTurn) {
  // Saved as -180 and in the other order: the same world.
  const zapisSwiata::Rekord zapis[] = {{"c_lod_klocek", {2.5f, 1.25f, 2}, -180},
                                       {"c_trawa_klocek", {0, 1.25f, 2}, 0}};
  ASSERT_TRUE(zapisSwiata::zapisz(profil, zapis));
  otworz();
  // Until the saved world is put back, a second after the yard opens, nothing is built on it.
  world.find("Swiat/a")->transform().setPosition({9, 9, 9});
  EXPECT_FALSE(menu->zmieniony());
  world.find("Swiat/a")->transform().setPosition({0, 1.25, 2});
  world.step(zapiszDane::kOpoznienieWczytania + 0.1f);
  ASSERT_EQ(swiat->transform().childCount(), 2);
  EXPECT_FALSE(menu->zmieniony());
  dostaw("c_trawa_klocek", {0, 3.75, 2});
  EXPECT_TRUE(menu->zmieniony());
  // SAVE: the world now stored is the one standing.
  swiat->component<zapiszDane>()->zapiszDanePolozenie();
  EXPECT_FALSE(menu->zmieniony());
}

TEST_F(Podworko, TheFirstTapWarnsForThreeSecondsTheSecondLeaves) {
  otworz();
  dostaw("c_trawa_klocek", {0, 3.75, 2});
  menu->wyjdz();
  EXPECT_EQ(world.sceneName(), "Prison Scene");
  EXPECT_TRUE(world.find("Komunikat/Napis")->activeSelf());
  EXPECT_EQ(world.find("Komunikat/Napis")->component<Label>()->text,
            wyjscieBezZapisu::kOstrzezenie);
  world.step(wyjscieBezZapisu::kCzasOstrzezenia - 0.2f);
  EXPECT_TRUE(world.find("Komunikat/Napis")->activeSelf());
  EXPECT_GT(menu->pozostalo, 0);
  // A tap in time would leave: the warning is spent on it (there is no menu to go to here).
  menu->wyjdz();
  EXPECT_EQ(menu->pozostalo, 0);
  // A tap after it ran out warns again.
  world.step(wyjscieBezZapisu::kCzasOstrzezenia + 0.2f);
  EXPECT_FALSE(world.find("Komunikat/Napis")->activeSelf());
  menu->wyjdz();
  EXPECT_TRUE(world.find("Komunikat/Napis")->activeSelf());
  EXPECT_GT(menu->pozostalo, 2.5f);
}

}  // namespace
