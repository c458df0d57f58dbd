// The one hit path: a hit reaches the hittable on the struck object or above it, and the
// target's damage comes from the weapon named in the record, not from the global state.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/trafienie.h"
#include "game/enemies/przeciwnikCtrl.h"

namespace kostka::game {
namespace {

using globalData::dane;

constexpr const char* kScena = R"({"objects": [
  {"name": "Wrog", "tag": "przeciwnik", "components": [{"type": "przeciwnikCtrl"}],
   "children": [{"name": "Glowa"}]},
  {"name": "Skala"}
]})";

class Trafienia : public ::testing::Test {
 protected:
  Trafienia() : profil(":memory:") {
    installPhysics(world);
    world.setProfile(&profil);
    std::string error;
    EXPECT_TRUE(world.loadSceneFromJson("Lvl1", kScena, "test", &error)) << error;
    world.step(1.0f / 60);
    wrog = world.find("Wrog")->component<przeciwnikCtrl>();
  }
  ~Trafienia() override { dane::of(world).nazwaAktualnejBroni.clear(); }

  static Trafienie z(std::string bron, RodzajTrafienia rodzaj) {
    Trafienie t;
    t.bron = std::move(bron);
    t.rodzaj = rodzaj;
    return t;
  }

  ProfileStore profil;
  World world;
  przeciwnikCtrl* wrog = nullptr;
};

TEST_F(Trafienia, DamageComesFromTheWeaponInTheRecord) {
  // Whatever the local player holds, the record names the weapon that struck.
  dane::of(world).nazwaAktualnejBroni = "tesla";
  struct Przypadek {
    const char* bron;
    RodzajTrafienia rodzaj;
    int zostaje;
  };
  for (const Przypadek& p : {Przypadek{"pistolet", RodzajTrafienia::Strzal, 90},
                             Przypadek{"shotgun", RodzajTrafienia::Strzal, 65},
                             Przypadek{"trucizna", RodzajTrafienia::Wybuch, 35},
                             Przypadek{"miotacz", RodzajTrafienia::Plomien, 30}}) {
    EXPECT_EQ(traf(*world.find("Wrog"), z(p.bron, p.rodzaj)), SkutekTrafienia::Trafiony) << p.bron;
    EXPECT_EQ(wrog->mojeZdrowie, p.zostaje) << p.bron;
  }
}

TEST_F(Trafienia, ReachesTheHittableAboveTheStruckObjectAndReportsTheKillOnce) {
  EXPECT_EQ(traf(*world.find("Skala"), z("granat", RodzajTrafienia::Wybuch)),
            SkutekTrafienia::Brak);
  EXPECT_EQ(traf(*world.find("Wrog/Glowa"), z("granat", RodzajTrafienia::Wybuch)),
            SkutekTrafienia::Zabity);
  EXPECT_TRUE(wrog->martwy());
  EXPECT_EQ(profil.getInt("killedEnemies"), 1);
  // Blows still on their way find it dead: taken, but no second kill.
  EXPECT_EQ(traf(*world.find("Wrog"), z("granat", RodzajTrafienia::Wybuch)),
            SkutekTrafienia::Trafiony);
  EXPECT_EQ(profil.getInt("killedEnemies"), 1);
}

TEST_F(Trafienia, AMeleeBlowLandsLaterWithTheDamageOfItsOwnWeapon) {
  traf(*world.find("Wrog"), z("katana", RodzajTrafienia::Cios));
  EXPECT_EQ(wrog->mojeZdrowie, 100);
  dane::of(world).nazwaAktualnejBroni =
      "pila";  // switching weapons does not change a blow under way
  for (int i = 0; i < 40; ++i) world.step(1.0f / 60);
  EXPECT_EQ(wrog->mojeZdrowie, 60);
}

}  // namespace
}  // namespace kostka::game
