// A loaded world of many pieces behaves as the pieces placed by hand: rays hit them at once,
// a new piece goes where a tap on them puts it and snaps against them, a save right after the
// load writes the same records, and a removed piece is gone from rays, drawing and the next save.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"

using namespace kostka;
using namespace kostka::game;

namespace {

constexpr int kBok = 20;  // a floor of 20 x 20 pieces, and one on top of it
constexpr float kKomorka = budowanie::kKomorka;

std::vector<zapisSwiata::Rekord> zbudowanySwiat() {
  std::vector<zapisSwiata::Rekord> out;
  for (int i = 0; i < kBok * kBok; ++i)
    out.push_back({i % 3 ? "c_trawa_klocek" : "c_ziemia_klocek",
                   {kKomorka * float(i % kBok), kKomorka / 2, kKomorka * float(i / kBok)},
                   float(i % 4) * 90});
  out.push_back({"c_kamien_klocek", {kKomorka * 3, kKomorka * 1.5f, kKomorka * 4}, 90});
  return out;
}

void porownaj(const std::vector<zapisSwiata::Rekord>& a,
              const std::vector<zapisSwiata::Rekord>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].nazwa, b[i].nazwa) << i;
    EXPECT_EQ(a[i].pozycja, b[i].pozycja) << i;
    EXPECT_NEAR(a[i].yObrot, b[i].yObrot, 0.01f) << i;
  }
}

class WczytanySwiat : public ::testing::Test {
 protected:
  WczytanySwiat() {
    world.setProfile(&profil);
    installPhysics(world);
    installRendering(world);
    zapisSwiata::zapisz(profil, zapisany);
    swiat = &world.create("Swiat");
    zapis = &swiat->add<zapiszDane>();
    zapis->zaladujDane();
  }
  std::optional<RayHit> wDol(float x, float z) {
    return physics(world).rayCast({x, 50, z}, {0, -1, 0});
  }
  int statyczne() {
    int n = 0;
    for (Renderer* r : world.system<RendererList>()->renderers()) n += r->isStatic() ? 1 : 0;
    return n;
  }

  ProfileStore profil{":memory:"};
  World world;
  const std::vector<zapisSwiata::Rekord> zapisany = zbudowanySwiat();
  GameObject* swiat = nullptr;
  zapiszDane* zapis = nullptr;
};

TEST_F(WczytanySwiat, RaysHitItAtOnceAndNewPiecesGoWhereTheyWent) {
  // Before any frame: a tap on a floor piece's top, and on the floor's last piece from the side.
  auto gora = wDol(kKomorka * 7 + 0.4f, kKomorka * 2 - 0.3f);
  ASSERT_TRUE(gora);
  EXPECT_EQ(gora->object->name, "c_trawa_klocek(Clone)");
  EXPECT_EQ(gora->transform().position(), Vec3(kKomorka * 7, kKomorka / 2, kKomorka * 2));
  EXPECT_EQ(budowanie::miejsceNowego(*gora), Vec3(kKomorka * 7, kKomorka * 1.5f, kKomorka * 2));
  const float kraniec = kKomorka * (kBok - 1);
  auto bok = physics(world).rayCast({kraniec + 20, 1, kKomorka * 5}, {-1, 0, 0});
  ASSERT_TRUE(bok);
  EXPECT_EQ(bok->transform().position(), Vec3(kraniec, kKomorka / 2, kKomorka * 5));
  EXPECT_EQ(budowanie::miejsceNowego(*bok), Vec3(kraniec + kKomorka, kKomorka / 2, kKomorka * 5));
  // A piece made a little off the floor's side is pulled flush against the loaded piece there.
  GameObject* nowy = world.instantiate("szesciany/c_lod_klocek", {kraniec + 3.2f, 1.25f, 12.9f},
                                       Quat{}, &swiat->transform());
  ASSERT_TRUE(nowy);
  EXPECT_EQ(nowy->transform().position(), Vec3(kraniec + kKomorka, kKomorka / 2, 12.5f));
}

TEST_F(WczytanySwiat, ASaveWritesWhatWasLoadedAndARemovedPieceIsGoneEverywhere) {
  world.step(1.0f / 60);
  zapis->infoUpdate();
  world.step(1.0f / 60);
  EXPECT_EQ(statyczne(), int(zapisany.size()));
  zapis->zapiszDanePolozenie();
  porownaj(zapisSwiata::wczytaj(profil), zapisany);

  // The builder's removal of the piece on top: what the ray hit, as the hold removes it.
  const Vec3 naGorze = zapisany.back().pozycja;
  auto hit = wDol(naGorze.x, naGorze.z);
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->object->tag, "c_kamien_klocek");
  world.destroy(budowanie::doUsuniecia(*hit));
  world.step(1.0f / 60);
  auto podSpodem = wDol(naGorze.x, naGorze.z);
  ASSERT_TRUE(podSpodem);
  EXPECT_EQ(podSpodem->point.y, kKomorka);
  EXPECT_NE(podSpodem->object->tag, "c_kamien_klocek");
  EXPECT_EQ(statyczne(), int(zapisany.size()) - 1);
  EXPECT_EQ(physics(world).overlapSphere(naGorze, 0.5f).size(), 0u);

  zapis->zapiszDanePolozenie();
  EXPECT_EQ(profil.getInt(std::string(zapisSwiata::kLiczba)), int(zapisany.size()) - 1);
  porownaj(zapisSwiata::wczytaj(profil), {zapisany.begin(), zapisany.end() - 1});
}

}  // namespace
