/*
 * Tests the profile rules on bare in-memory stores, without a world: first-run stock, kill
 * rewards, ammunition labels, refills and clamped arithmetic. The first-run stock comes in two
 * independent halves, one guarded by the monety key and one by firstRun, so either can run without
 * the other. Rewards are random, so most checks compare the stored values with the award the
 * function returns instead of with fixed numbers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "engine/profile_store.h"
#include "engine/random.h"
#include "game/core/bronie.h"
#include "game/core/profil.h"

using namespace kostka;
using namespace kostka::game;

namespace {

// Item names as passed to the item half; the profile key for each is the name with _count
// appended.
const std::vector<std::string> kItemy{"c_trawa_klocek", "c_lampa_obrot", "c_lod_klocek"};

TEST(ProfilInicjalizacja, NewProfileGetsEverything) {
  ProfileStore p(":memory:");
  EXPECT_EQ(profil::inicjalizujMonetyIAmunicje(p), 1000);
  EXPECT_TRUE(profil::inicjalizujItemy(p, kItemy));
  EXPECT_EQ(p.getInt("monety"), 1000);
  const std::vector<std::pair<std::string, int>> ammo{
      {"ammoPistolet_m", 20},  {"ammoPistolet_k", 80}, {"ammoShotgun_m", 7},
      {"ammoShotgun_k", 98},   {"ammoM16_m", 30},      {"ammoM16_k", 90},
      {"ammoMinigun_m", 100},  {"ammoMinigun_k", 100}, {"ammoTesla_m", 100},
      {"ammoTrucizna_m", 100}, {"ammoMiotacz_m", 10},  {"ammoNoz_m", 10},
      {"ammoKoktajl_m", 100},  {"ammoC4_m", 100},      {"ammoGranat_m", 100},
      {"ammoBazooka_m", 100}};
  for (auto& [key, value] : ammo) EXPECT_EQ(p.getInt(key), value) << key;
  // Tesla has no reserve, so only its _m key is written.
  EXPECT_FALSE(p.has("ammoTesla_k"));
  EXPECT_EQ(p.getInt("lvl"), 1);
  EXPECT_EQ(p.getInt("firstRun"), 1);
  for (auto& item : kItemy) EXPECT_EQ(p.getInt(item + "_count"), 500) << item;
  // 1 coin key + 16 ammunition keys + lvl + firstRun + the items.
  EXPECT_EQ(p.keys().size(), 19 + kItemy.size());
}

TEST(ProfilInicjalizacja, CoinsPresentGivesOnlyTheItemHalf) {
  ProfileStore p(":memory:");
  // The coin key alone decides this half: 37 is returned unchanged and no ammunition is added,
  // even though none exists.
  p.setInt("monety", 37);
  EXPECT_EQ(profil::inicjalizujMonetyIAmunicje(p), 37);
  EXPECT_TRUE(profil::inicjalizujItemy(p, kItemy));
  EXPECT_EQ(p.getInt("monety"), 37);
  EXPECT_FALSE(p.has("ammoPistolet_m"));
  // With the coin half skipped, lvl can only have come from the item half.
  EXPECT_EQ(p.getInt("lvl"), 1);
  EXPECT_EQ(p.getInt("c_lampa_obrot_count"), 500);
}

TEST(ProfilInicjalizacja, FirstRunPresentGivesOnlyTheCoinHalf) {
  ProfileStore p(":memory:");
  p.setInt("firstRun", 1);
  p.setInt("lvl", 4);
  // Existing counts are neither topped up nor completed: 3 stays 3, and the missing
  // c_lod_klocek_count stays missing.
  p.setInt("c_trawa_klocek_count", 3);
  EXPECT_EQ(profil::inicjalizujMonetyIAmunicje(p), 1000);
  EXPECT_FALSE(profil::inicjalizujItemy(p, kItemy));
  EXPECT_EQ(p.getInt("ammoShotgun_k"), 98);
  EXPECT_EQ(p.getInt("lvl"), 4);
  EXPECT_EQ(p.getInt("c_trawa_klocek_count"), 3);
  EXPECT_FALSE(p.has("c_lod_klocek_count"));
}

// The level check looks at the experience before the award. 96 is below 100, so the award of 5 to
// 14 is simply added, giving 101 to 110 with no new level.
TEST(NagrodaZaZabicie, BelowHundredAddsTheAward) {
  Random los;
  ProfileStore p(":memory:");
  p.setInt("exp", 96);
  p.setInt("lvlOfPlayer", 2);
  p.setInt("expGained", 4);
  p.setInt("monety", 50);
  auto n = profil::nagrodaZaZabicie(p, los, false);
  EXPECT_FALSE(n.nowyPoziom);
  EXPECT_EQ(p.getInt("exp"), 96 + n.exp);  // may stand above 100 until the next kill
  EXPECT_EQ(p.getInt("expGained"), 4 + n.exp);
  EXPECT_EQ(p.getInt("lvlOfPlayer"), 2);
  EXPECT_EQ(p.getInt("killedEnemies"), 1);
  EXPECT_EQ(n.monety, 0);
  EXPECT_EQ(p.getInt("monety"), 50);
  // Outside a match the key is not even created, rather than being written as 0.
  EXPECT_FALSE(p.has("coinsEarned"));
}

TEST(NagrodaZaZabicie, FullBarRaisesTheLevelAndDropsTheAward) {
  Random los;
  // 100 is the exact threshold; 113 is the most a bar can reach, from 99 plus the largest award of
  // 14.
  for (int exp : {100, 113}) {
    ProfileStore p(":memory:");
    p.setInt("exp", exp);
    p.setInt("lvlOfPlayer", 2);
    auto n = profil::nagrodaZaZabicie(p, los, false);
    EXPECT_TRUE(n.nowyPoziom);
    // Nothing carries over: neither the 13 above the threshold nor this kill's award. The award
    // still counts in expGained.
    EXPECT_EQ(p.getInt("exp"), 0);
    EXPECT_EQ(p.getInt("lvlOfPlayer"), 3);
    EXPECT_EQ(p.getInt("expGained"), n.exp);
    EXPECT_EQ(p.getInt("killedEnemies"), 1);
  }
}

TEST(NagrodaZaZabicie, MatchKillPaysCoins) {
  Random los;
  ProfileStore p(":memory:");
  p.setInt("monety", 10);
  p.setInt("coinsEarned", 2);
  auto n = profil::nagrodaZaZabicie(p, los, true);
  EXPECT_GE(n.monety, 1);
  EXPECT_LE(n.monety, 9);
  EXPECT_EQ(p.getInt("monety"), 10 + n.monety);
  EXPECT_EQ(p.getInt("coinsEarned"), 2 + n.monety);
}

TEST(NagrodaZaZabicie, DrawsCoverBothEndsOfTheirRanges) {
  Random los(7);
  std::set<int> exp, coins;
  for (int i = 0; i < 2000; ++i) {
    // A new profile for each draw keeps experience from building up to a level and coins from
    // adding up.
    ProfileStore p(":memory:");
    auto n = profil::nagrodaZaZabicie(p, los, true);
    exp.insert(n.exp);
    coins.insert(n.monety);
  }
  // Comparing whole sets fails both when an end of the range is never drawn and when a value
  // outside it is.
  EXPECT_EQ(exp, (std::set<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(coins, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A weapon with a reserve shows magazine/reserve, one without shows a single count, and the katana
// shows the infinity sign. Keys that are missing read as 0, as for pistolet and bazooka.
TEST(Bronie, AmmunitionLabels) {
  ProfileStore p(":memory:");
  p.setInt("ammoShotgun_m", 3);
  p.setInt("ammoShotgun_k", 21);
  p.setInt("ammoTesla_m", 44);
  p.setInt("ammoTesla_k", 9);  // a stray key does not make tesla a reserve weapon
  p.setInt("ammoGranat_m", 5);
  struct Case {
    const char* bron;
    std::string etykieta;
    int ikona;
  };
  for (const Case& c :
       {Case{"shotgun", "3/21", 1}, Case{"tesla", "44", 4}, Case{"granat", "5", 13},
        Case{"katana", "∞", 11}, Case{"pistolet", "0/0", 0}, Case{"bazooka", "0", 14}}) {
    const Bron* b = znajdzBron(c.bron);
    // Fatal, because b is dereferenced right below and an unknown name gives a null pointer.
    ASSERT_TRUE(b) << c.bron;
    EXPECT_EQ(etykietaAmunicji(*b, p), c.etykieta) << c.bron;
    EXPECT_EQ(b->ikona, c.ikona) << c.bron;
  }
  EXPECT_EQ(znajdzBron("widelec"), nullptr);
}

// A refill sets the counts instead of adding to them: 37 and 5 both become 100.
TEST(Bronie, PurchaseRestoresFullCountsOnly) {
  ProfileStore p(":memory:");
  p.setInt("ammoMinigun_m", 37);
  p.setInt("ammoMinigun_k", 5);
  EXPECT_TRUE(profil::napelnijAmunicje(p, "minigun"));
  EXPECT_EQ(p.getInt("ammoMinigun_m"), 100);
  EXPECT_EQ(p.getInt("ammoMinigun_k"), 100);
  for (const char* none : {"katana", "dlon", "", "Minigun"})
    EXPECT_FALSE(profil::napelnijAmunicje(p, none)) << none;
  // Still only the two minigun keys, so a refused name writes nothing. "Minigun" is refused
  // because names are matched with their case.
  EXPECT_EQ(p.keys().size(), 2u);
}

// Sums and differences stop at the limits of int, where plain arithmetic would overflow, which is
// undefined for signed values.
TEST(Suma, HoldsAtTheEndsOfTheRange) {
  Random los;
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  EXPECT_EQ(profil::suma(kMax, 1), kMax);
  EXPECT_EQ(profil::suma(-5, kMin), kMin);
  EXPECT_EQ(profil::roznica(kMin, 1), kMin);
  // 0 - kMin would be 2147483648, one more than int can hold, so the result stops at kMax.
  EXPECT_EQ(profil::roznica(0, kMin), kMax);
  EXPECT_EQ(profil::roznica(1000, 150), 850);
  ProfileStore p(":memory:");
  // One below the limit, so every possible award of 1 to 9 ends at exactly kMax: 1 reaches it and
  // anything larger is cut off.
  p.setInt("monety", kMax - 1);
  p.setInt("killedEnemies", kMax);
  profil::nagrodaZaZabicie(p, los, true);
  EXPECT_EQ(p.getInt("monety"), kMax);
  EXPECT_EQ(p.getInt("killedEnemies"), kMax);
}

}  // namespace
