// The display's font has the infinity sign, the ammunition count of melee weapons: drawn, it is
// not the question mark that stands in for a letter the font lacks.
#include <gtest/gtest.h>

#include <string>

#include "render/rendered_script.h"

namespace {

// The ammunition label, beside its icon at the top right, reads "?" and then the sign.
const char* kScript = R"({"scene": "Lvl1", "profile": {"cLvl": 0}, "steps": [
  {"set": "Spawnery.active", "value": false}, {"wait": 0.2},
  {"set": "Canvas/Ammo/AmmoCount#Label.text", "value": "?"}, {"frames": 1},
  {"screenshot": "pytajnik.png"},
  {"set": "Canvas/Ammo/AmmoCount#Label.text", "value": "∞"}, {"frames": 1},
  {"screenshot": "nieskonczonosc.png"}]})";

TEST(InfinitySign, IsDrawnAsItselfNotAsTheMissingLetterMark) {
  auto r = kostka::testing::renderScript("znak", kScript, {"pytajnik.png", "nieskonczonosc.png"});
  if (r.unavailable) GTEST_SKIP() << "this machine cannot draw offscreen";
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  const kostka::testing::Picture& pytajnik = r.pictures["pytajnik.png"];
  const kostka::testing::Picture& znak = r.pictures["nieskonczonosc.png"];
  ASSERT_FALSE(pytajnik.empty());
  ASSERT_FALSE(znak.empty());
  // The label's text starts 64 px right of the icon's left edge (1040): its first glyph.
  auto jasny = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  const int inkPytajnika = pytajnik.count(1100, 20, 1150, 72, jasny);
  ASSERT_GT(inkPytajnika, 20) << "the question mark is drawn where the label stands";
  int rozne = 0;
  for (int y = 20; y < 72; ++y)
    for (int x = 1100; x < 1150; ++x) rozne += jasny(pytajnik.at(x, y)) != jasny(znak.at(x, y));
  EXPECT_GT(rozne, 20) << "the sign is a glyph of its own";
  // The sign is wider than it is tall: ink reaches further right than the question mark's.
  EXPECT_GT(znak.count(1118, 20, 1150, 72, jasny), pytajnik.count(1118, 20, 1150, 72, jasny));
}

}  // namespace
