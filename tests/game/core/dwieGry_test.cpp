// Two games in one process: two worlds alive at once, each with its own profile file and the
// engine systems the game's executables install, each playing the campaign level. What happens
// in one (damage, coins, points toward the level goal, the death and the return to the menu)
// stays in that one, and the tools read each world's own state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bridge/network.h"
#include "engine/globals.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/przyblizSzescian.h"
#include "game/core/celPoziomu.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/profil.h"

using namespace kostka;
using namespace kostka::game;
using globalData::dane;

namespace {

constexpr float kKlatka = 1.0f / 60;

// A profile file of its own, gone with the game.
struct PlikProfilu {
  std::filesystem::path sciezka;
  explicit PlikProfilu(const std::string& nazwa)
      : sciezka(std::filesystem::temp_directory_path() /
                ("kostka_dwie_gry_" + nazwa + "_" + std::to_string(::getpid()) + ".db")) {
    usun();
  }
  ~PlikProfilu() { usun(); }
  void usun() {
    for (auto koncowka : {"", "-wal", "-shm"}) std::filesystem::remove(sciezka.string() + koncowka);
  }
};

struct Gra {
  PlikProfilu plik;
  ProfileStore profil;
  World world;
  explicit Gra(const std::string& nazwa) : plik(nazwa), profil(plik.sciezka) {
    world.setProfile(&profil);
    installPhysics(world);
    installNavigation(world);
    installUi(world);
    installRendering(world);
    Network::of(world);
  }
  dane& stan() { return dane::of(world); }
  std::string napisHp() {
    Label* l = stan().hp.get();
    return l ? l->text : "";
  }
};

int poleDanych(World& w, const char* pole) {
  const GlobalTarget* d = GlobalTargets::instance().find("dane");
  int wartosc = -1;
  if (d && d->field(pole)) d->field(pole)->get(w).toInt(wartosc);
  return wartosc;
}

TEST(DwieGry, EachWorldKeepsItsOwnGameState) {
  Gra a("a"), b("b");
  ASSERT_TRUE(a.world.loadScene("Lvl1"));
  ASSERT_TRUE(b.world.loadScene("Lvl1"));
  a.world.step(kKlatka);
  b.world.step(kKlatka);

  // Each level's controller is its own world's, and so is the state it set up.
  ASSERT_NE(&a.stan(), &b.stan());
  instalujDane* ctrlA = a.world.find("GameCtrl")->component<instalujDane>();
  instalujDane* ctrlB = b.world.find("GameCtrl")->component<instalujDane>();
  EXPECT_EQ(instalujDane::getInstance(a.world).get(), ctrlA);
  EXPECT_EQ(instalujDane::getInstance(b.world).get(), ctrlB);
  EXPECT_EQ(a.stan().gameCtrl.get(), ctrlA);
  EXPECT_EQ(b.stan().gameCtrl.get(), ctrlB);
  ASSERT_EQ(a.stan().hpWartosc, 500);
  ASSERT_EQ(b.stan().hpWartosc, 500);
  const std::string hpB = b.napisHp();
  ASSERT_FALSE(hpB.empty()) << "the level shows its HP";
  const int monetyA = a.profil.getInt(profil::kMonety);
  const int monetyB = b.profil.getInt(profil::kMonety);

  // Damage, a coin and two points toward the goal in the first game.
  a.stan().hpGracza(-120);
  a.stan().kolekcjaMonet(7);
  punktDoCeluPoziomu(a.world);
  punktDoCeluPoziomu(a.world);
  ++przyblizSzescian::wstrzymane(a.world);
  a.stan().nazwaAktualnejBroni = "katana";

  EXPECT_EQ(a.stan().hpWartosc, 380);
  EXPECT_EQ(a.napisHp(), "380 HP");
  EXPECT_EQ(a.profil.getInt(profil::kMonety), monetyA + 7);
  EXPECT_EQ(a.stan().liczbaPunktow, 2);
  EXPECT_EQ(przyblizSzescian::wstrzymane(a.world), 1);

  EXPECT_EQ(b.stan().hpWartosc, 500);
  EXPECT_EQ(b.napisHp(), hpB);
  EXPECT_EQ(b.stan().monetyWartosc, monetyB);
  EXPECT_EQ(b.profil.getInt(profil::kMonety), monetyB);
  EXPECT_EQ(b.stan().liczbaPunktow, 0);
  EXPECT_EQ(przyblizSzescian::wstrzymane(b.world), 0);
  EXPECT_NE(b.stan().nazwaAktualnejBroni, "katana");
  --przyblizSzescian::wstrzymane(a.world);

  // The scenario runner's view of the state is the world's it asks about.
  EXPECT_EQ(poleDanych(a.world, "hpWartosc"), 380);
  EXPECT_EQ(poleDanych(b.world, "hpWartosc"), 500);
  EXPECT_EQ(poleDanych(a.world, "liczbaPunktow"), 2);
  EXPECT_EQ(poleDanych(b.world, "liczbaPunktow"), 0);

  // The first player dies: that game goes back to its menu, the other plays on.
  a.stan().hpGracza(-1000);
  EXPECT_TRUE(a.stan().graczNieZyje());
  EXPECT_FALSE(b.stan().graczNieZyje());
  for (int i = 0; i < 180; ++i) {
    a.world.step(kKlatka);
    b.world.step(kKlatka);
  }
  EXPECT_EQ(a.world.sceneName(), "Menu");
  EXPECT_EQ(b.world.sceneName(), "Lvl1");
  EXPECT_GT(b.stan().hpWartosc, 0);
  EXPECT_EQ(b.stan().gameCtrl.get(), ctrlB);
  // The first game's state outlives its scene, as a scene load leaves it.
  EXPECT_EQ(a.stan().liczbaPunktow, 2);
  EXPECT_EQ(a.stan().monetyWartosc, monetyA + 7);
}

}  // namespace
