/*
 * Tests the character copy that keeps its own display, in a small JSON scene with an in-memory
 * profile. Each test sets the profile keys it needs, loads the scene, then drives the controller
 * and compares labels, active objects, profile and global state. Profile values have to be set
 * before loading, because starting the scene fills in what is missing and draws the labels from
 * the result. The recurring question is which values belong to the copy and which go to the state
 * shared through dane::of.
 */
#include <gtest/gtest.h>

#include "engine/media/particles.h"
#include "engine/profile_store.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/instalujDaneMulti.h"

using namespace kostka;
using namespace kostka::game;
using globalData::dane;

namespace {

// A character copy with its own display: coin and ammunition labels, one block slot, a weapon
// with a fire effect and one without, a weapon panel and a chat panel.
constexpr const char* kPostac = R"({"objects": [
  {"name": "Postac", "components": [{"type": "instalujDaneMulti",
     "monety": "Postac/Monety", "ammoCount": "Postac/Ammo", "buyAmmoBtn": "Postac/Kup",
     "buyText": "Postac/Kup/Napis", "cenaAmmoText": "Postac/Cena",
     "tabelaItemow1": "Postac/strona_1", "tabelaItemow2": "Postac/strona_2",
     "wszystkieBronieGracza": "Postac/Bronie", "tabelaWyboruBroni": "Postac/Wybor",
     "chat": "Postac/Chat"}],
   "children": [
     {"name": "Monety", "components": [{"type": "Label", "text": "?"}]},
     {"name": "Ammo", "components": [{"type": "Label", "text": "?"}]},
     {"name": "Cena", "components": [{"type": "Label"}]},
     {"name": "Kup", "components": [{"type": "Button"}],
      "children": [{"name": "Napis", "components": [{"type": "Label"}]}]},
     {"name": "strona_1"},
     {"name": "strona_2", "children": [{"name": "S0", "children": [{"name": "Miejsce"}]}]},
     {"name": "Bronie", "children": [
       {"name": "m16", "active": false,
        "children": [{"name": "Efekt", "components": [{"type": "ParticleEffect"}]}]},
       {"name": "noz", "active": false}]},
     {"name": "Wybor"},
     {"name": "Chat", "active": false}]}]})";

// The profile is declared before the world, so it is destroyed after the world that holds a
// pointer to it.
struct KopiaPostaci : ::testing::Test {
  ProfileStore profil{":memory:"};
  World world;
  instalujDaneMulti* ctrl = nullptr;
  KopiaPostaci() {
    world.setProfile(&profil);
    // Marker values, set before the scene loads: if starting the copy wrote health, weapon name or
    // item page into the global state, the first test would see them change.
    dane::of(world).hpWartosc = 77;
    dane::of(world).nazwaAktualnejBroni = "pila";
    dane::of(world).tabelaItemow2 = nullptr;
  }
  // A fatal assertion leaves only this function, so after a failed load ctrl stays null.
  void zaladuj() {
    std::string error;
    ASSERT_TRUE(world.loadSceneFromJson("Multiplayer", kPostac, "test", &error)) << error;
    world.step(1.0f / 60);
    ctrl = world.find("Postac")->component<instalujDaneMulti>();
  }
  std::string tekst(const char* path) { return world.find(path)->component<Label>()->text; }
};

TEST_F(KopiaPostaci, StartsTheProfileAndItsOwnInventoryOnly) {
  zaladuj();
  EXPECT_EQ(profil.getInt("monety"), 1000);
  EXPECT_EQ(profil.getInt("lvl"), 1);
  EXPECT_EQ(profil.getInt("ammoM16_k"), 90);
  EXPECT_EQ(profil.getInt("c_kamien_klocek_count"), 500);
  EXPECT_EQ(dane::of(world).monetyWartosc, 1000);
  EXPECT_EQ(tekst("Postac/Monety"), "x1000");
  // The scene's only block slot starts empty, so the one child is an icon added at start; the
  // other blocks find no place.
  EXPECT_EQ(world.find("Postac/strona_2/S0/Miejsce")->transform().childCount(), 1);
  // The single-player part of the global state is not touched.
  EXPECT_EQ(dane::of(world).hpWartosc, 77);
  EXPECT_EQ(dane::of(world).nazwaAktualnejBroni, "pila");
  // Still null although the component has a tabelaItemow2 of its own wired in the scene.
  EXPECT_FALSE(dane::of(world).tabelaItemow2);
}

TEST_F(KopiaPostaci, EquipsIntoItsOwnWeaponName) {
  // Coins already present keep the starting ammunition from being handed out, so the label shows
  // 12/40 and not 30/90.
  profil.setInt("monety", 10);
  profil.setInt("ammoM16_m", 12);
  profil.setInt("ammoM16_k", 40);
  zaladuj();
  ctrl->ustawBron("m16");
  EXPECT_EQ(ctrl->nazwaWybranejBroni, "m16");
  EXPECT_EQ(dane::of(world).nazwaAktualnejBroni, "pila");
  EXPECT_EQ(tekst("Postac/Ammo"), "12/40");
  EXPECT_TRUE(world.find("Postac/Bronie/m16")->activeSelf());
  // Unlike the weapon name, the fire effect does go into the global state.
  EXPECT_EQ(dane::of(world).efektBroni.get(),
            world.find("Postac/Bronie/m16/Efekt")->component<ParticleEffect>());
  ctrl->ustawBron("noz");
  // The knife has no effect child, so equipping it must clear the reference the rifle left.
  EXPECT_FALSE(dane::of(world).efektBroni);
  // What another client receives shows that weapon alone and leaves the display.
  ctrl->odebranoBron("m16");
  EXPECT_TRUE(world.find("Postac/Bronie/m16")->activeSelf());
  EXPECT_FALSE(world.find("Postac/Bronie/noz")->activeSelf());
  // The text is still the knife's, whose ammunition key was never set and reads 0; a local equip
  // of the rifle would have written 12/40.
  EXPECT_EQ(tekst("Postac/Ammo"), "0");
}

TEST_F(KopiaPostaci, ShopPaysFromItsOwnLabelAndRefusesAShortBalance) {
  // Enough for one purchase at 100 but not two: 120 - 100 leaves 20.
  profil.setInt("monety", 120);
  zaladuj();
  // kupAmmo takes no arguments, so the price has to be set here and the weapon chosen below before
  // it is called.
  ctrl->sprawdzCzyGraczMaWystarczajacoDuzoMonet(100);
  EXPECT_EQ(tekst("Postac/Cena"), "x100");
  EXPECT_EQ(tekst("Postac/Kup/Napis"), "BUY");
  ctrl->amunicjeDoJakiejBroniChceKupic("noz");
  ctrl->kupAmmo();
  EXPECT_EQ(profil.getInt("ammoNoz_m"), 10);
  EXPECT_EQ(profil.getInt("monety"), 20);
  EXPECT_EQ(dane::of(world).monetyWartosc, 20);
  EXPECT_EQ(tekst("Postac/Monety"), "x20");
  EXPECT_EQ(ctrl->nazwaWybranejBroni, "noz");
  // The balance of 20 is checked against the price again as part of the purchase, with no further
  // call from the test.
  EXPECT_FALSE(world.find("Postac/Kup")->component<Button>()->interactable);
  EXPECT_EQ(tekst("Postac/Kup/Napis"), "NO\nCASH");
  // Lowered from 10 so that a second refill would be visible; the refused purchase leaves both 2
  // rounds and 20 coins.
  profil.setInt("ammoNoz_m", 2);
  ctrl->kupAmmo();
  EXPECT_EQ(profil.getInt("ammoNoz_m"), 2);
  EXPECT_EQ(profil.getInt("monety"), 20);
}

TEST_F(KopiaPostaci, WeaponPanelClosesLaterAndBringsTheChatBack) {
  zaladuj();
  // The panel closes on a delay: it is still open after 0.1 s and closed by 0.2 s. The chat starts
  // inactive in the scene, so its return comes from the closing.
  ctrl->wylaczTabeleWyboruBroni();
  world.step(0.1f);
  EXPECT_TRUE(world.find("Postac/Wybor")->activeSelf());
  world.step(0.1f);
  EXPECT_FALSE(world.find("Postac/Wybor")->activeSelf());
  EXPECT_TRUE(world.find("Postac/Chat")->activeSelf());
}

TEST_F(KopiaPostaci, EndsInTheStatisticsScene) {
  zaladuj();
  ctrl->koniecGryLvl();
  // 115 frames are about 1.92 s and the ten more below make about 2.08 s, so the scene must change
  // between those two times.
  for (int i = 0; i < 115; ++i) world.step(1.0f / 60);
  EXPECT_EQ(world.sceneName(), "Multiplayer");
  for (int i = 0; i < 10; ++i) world.step(1.0f / 60);
  EXPECT_EQ(world.sceneName(), "stats");
}

}  // namespace
