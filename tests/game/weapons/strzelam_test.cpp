// The continuous-fire routine against sharks, and an enemy's projectile and its thrower. The
// shark's swimming character takes hits as every hittable does, so a small stand-in with the
// shark's rule (5 to 9 off per hit) serves here.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/profil.h"
#include "game/core/trafienie.h"
#include "game/weapons/obiektRzucany.h"
#include "game/weapons/strzelajZbroni.h"

namespace kostka::game {

// Behaves as the swimming character does for the gunfire: Death acts once and untags.
struct rekinProba : Component, Trafialny {
  int hp = 100;
  int trafienia = 0;
  int smierci = 0;
  bool isLived = true;
  void Hit() { ++trafienia; }
  void Death() {
    if (!isLived) return;
    isLived = false;
    ++smierci;
    gameObject().tag = "Untagged";
  }
  SkutekTrafienia trafiony(const Trafienie&) override {
    Hit();
    hp = profil::roznica(hp, world().random().rangeInclusive(5, 9));
    if (hp > 0) return SkutekTrafienia::Trafiony;
    Death();
    return SkutekTrafienia::Zabity;
  }
};

KOSTKA_REGISTER(rekinProba) {
  t.field("hp", &rekinProba::hp);
  t.method("Hit", &rekinProba::Hit);
  t.method("Death", &rekinProba::Death);
}

namespace {

using globalData::dane;

constexpr const char* kScena = R"({"objects": [
  {"name": "Poziomy", "components": [{"type": "poziomy"}]},
  {"name": "Gracz", "components": [{"type": "strzelajZbroni", "pktWystrzalu": "Gracz/Lufa"}],
   "children": [{"name": "Lufa", "position": [0, 1, 0]}]},
  {"name": "Rekin", "tag": "enemy", "position": [0, 1, 6],
   "components": [{"type": "BoxCollider", "size": [1, 1, 2]}, {"type": "rekinProba"}]}
]})";

class Strzelam : public ::testing::Test {
 protected:
  Strzelam() : profil(":memory:") {
    installPhysics(world);
    world.setProfile(&profil);
    std::string error;
    EXPECT_TRUE(world.loadSceneFromJson("Lvl1", kScena, "test", &error)) << error;
    frames(1);
    bron = world.find("Gracz")->component<strzelajZbroni>();
    rekin = world.find("Rekin")->component<rekinProba>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(1.0f / 60);
  }
  int liczKrew() const {
    int n = 0;
    world.visit([&](GameObject& o) {
      n += o.name == "BloodSprayEffect(Clone)";
      return true;
    });
    return n;
  }

  ProfileStore profil;
  World world;
  strzelajZbroni* bron = nullptr;
  rekinProba* rekin = nullptr;
};

TEST_F(Strzelam, HitsTheSharkEveryTwentiethOfASecondUntilStopped) {
  bron->zacznijStrzelac();
  // 30 frames are 0.5 s: ten rounds of 0.05 s.
  frames(30);
  EXPECT_EQ(rekin->trafienia, 10);
  EXPECT_GE(rekin->hp, 100 - 10 * 9);
  EXPECT_LE(rekin->hp, 100 - 10 * 5);
  EXPECT_EQ(liczKrew(), 10);
  GameObject* krew = world.findByName("BloodSprayEffect(Clone)");
  ASSERT_NE(krew, nullptr);
  // Where the ray meets the shark's near face.
  EXPECT_NEAR(krew->transform().position().z, 5.0f, 1e-3f);
  EXPECT_EQ(rekin->smierci, 0);

  bron->przestanStrzelacZbroni();
  int trafienia = rekin->trafienia;
  frames(30);
  EXPECT_EQ(rekin->trafienia, trafienia);
}

TEST_F(Strzelam, KillingASharkPaysTheAwardAndScoresOnce) {
  profil.setInt("exp", 100);
  profil.setInt("lvlOfPlayer", 3);
  rekin->hp = 5;  // any hit kills
  bron->zacznijStrzelac();
  frames(30);
  EXPECT_EQ(rekin->smierci, 1);
  EXPECT_LE(rekin->hp, 0);
  // Dead and untagged, it is no longer hit.
  EXPECT_EQ(rekin->trafienia, 1);
  EXPECT_EQ(profil.getInt("lvlOfPlayer"), 4);
  EXPECT_EQ(profil.getInt("exp"), 0);
  EXPECT_EQ(profil.getInt("killedEnemies"), 1);
  EXPECT_GE(profil.getInt("expGained"), 5);
  EXPECT_LE(profil.getInt("expGained"), 14);
  EXPECT_EQ(profil.getInt("monety"), 0);
  EXPECT_EQ(dane::of(world).liczbaPunktow, 1);
}

TEST_F(Strzelam, OnlyWhatIsTaggedAsASharkIsHit) {
  world.find("Rekin")->tag = "przeciwnik";
  bron->zacznijStrzelac();
  frames(30);
  EXPECT_EQ(rekin->trafienia, 0);
  EXPECT_EQ(liczKrew(), 0);
}

TEST_F(Strzelam, StopsAtOnceAndStartsAgainWhenPressedAgain) {
  bron->zacznijStrzelac();
  frames(3);  // 0.05 s: the first round
  EXPECT_EQ(rekin->trafienia, 1);
  frames(2);
  bron->przestanStrzelacZbroni();
  frames(12);
  EXPECT_EQ(rekin->trafienia, 1);
  bron->zacznijStrzelac();
  frames(6);  // 0.1 s: two more rounds
  EXPECT_EQ(rekin->trafienia, 3);
}

// An enemy's grenade: once it has touched anything it no longer collides with its thrower.
constexpr const char* kRzutWroga = R"json({"objects": [
  {"name": "Ziemia", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
  {"name": "Wrog", "position": [5, 1, 0],
   "components": [{"type": "CapsuleCollider"}, {"type": "Body", "kinematic": true}]},
  {"name": "granat(Clone)", "position": [0, 1, 0], "components": [
     {"type": "CapsuleCollider", "radius": 0.125, "height": 0.25}, {"type": "Body"},
     {"type": "obiektRzucany"}]}
]})json";

TEST(PociskWroga, NeverTouchesItsThrowerAgainAfterItsFirstContact) {
  ProfileStore profil(":memory:");
  World world;
  installPhysics(world);
  world.setProfile(&profil);
  std::string error;
  ASSERT_TRUE(world.loadSceneFromJson("Lvl1", kRzutWroga, "test", &error)) << error;
  auto* pocisk = world.find("granat(Clone)")->component<obiektRzucany>();
  auto* wlasny = world.find("granat(Clone)")->component<Collider>();
  auto* rzucajacy = world.find("Wrog")->component<Collider>();
  pocisk->rzucanyPrzezWroga = true;
  pocisk->collPrzeciwnika = rzucajacy;
  PhysicsWorld& fizyka = *findPhysics(world);
  for (int i = 0; i < 15; ++i) world.step(1.0f / 60);
  EXPECT_FALSE(fizyka.collisionIgnored(*wlasny, *rzucajacy));
  // It lands on the ground (0.45 s from 1 m): the first contact.
  for (int i = 0; i < 30; ++i) world.step(1.0f / 60);
  EXPECT_TRUE(fizyka.collisionIgnored(*wlasny, *rzucajacy));
  EXPECT_FALSE(pocisk->wybuch);  // a grenade waits 2 s after its contact
}

}  // namespace
}  // namespace kostka::game
