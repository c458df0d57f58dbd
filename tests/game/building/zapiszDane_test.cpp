// A save must reach the profile whole or not at all: a process killed while it saves leaves
// either the whole previous world or the whole new one, never a mixture. The saving process
// here is a real one (forked), killed with SIGKILL at random moments of a save while it saves
// again and again; it marks the start and the end of each save, so a kill that came between two
// saves is told apart and tried again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/profile_store.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"
#include "game/core/komunikat.h"

using namespace kostka;
using namespace kostka::game;

namespace {

constexpr int kDuzy = 3000, kMaly = 2000;

std::filesystem::path plikTestu() {
  return std::filesystem::temp_directory_path() /
         ("kostka_zapis_" + std::to_string(::getpid()) + ".db");
}

void usunPlik(const std::filesystem::path& f) {
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + suffix);
}

// Marks on the channel from the saving process.
constexpr char kPoczatek = 'S', kKoniec = 'E';

// The saving process: two worlds by turns, a large one of grass and a small one of ice, every
// piece of save number g standing at height g. Marks the start and the end of every save.
[[noreturn]] void zapisujBezKonca(const std::filesystem::path& plik, int kanal) {
  ProfileStore profil(plik);
  World world;
  world.setProfile(&profil);
  GameObject& swiat = world.create("Swiat");
  zapiszDane& zapis = swiat.add<zapiszDane>();
  int g = profil.getInt("pokolenie");
  for (;; ++g) {
    for (Transform* c : swiat.transform().children()) world.destroy(c->gameObject());
    world.step(1.0f / 60);
    const bool duzy = g % 2 == 0;
    for (int i = 0; i < (duzy ? kDuzy : kMaly); ++i) {
      GameObject& o = world.create("c_", &swiat.transform());
      o.tag = duzy ? "c_trawa_klocek" : "c_lod_klocek";
      o.transform().setPosition({float(i), float(g), 0});
    }
    if (::write(kanal, &kPoczatek, 1) != 1) ::_exit(1);
    profil.setInt("pokolenie", g + 1);
    zapis.zapiszDanePolozenie();
    if (::write(kanal, &kKoniec, 1) != 1) ::_exit(1);
  }
}

// The saving process's last mark so far (0 before any), reading all that has come.
char ostatniZnak(int kanal, char ostatni) {
  char znaki[256];
  for (ssize_t n; (n = ::read(kanal, znaki, sizeof znaki)) > 0;) ostatni = znaki[n - 1];
  return ostatni;
}

TEST(ZapisSwiata, KilledWhileSavingLeavesOneWholeWorld) {
  const auto plik = plikTestu();
  usunPlik(plik);
  std::mt19937 los(12345);
  // Twelve kills that landed inside a save; a kill that missed (the save ended first) counts
  // nothing, and a machine that misses far too often fails rather than passing untried.
  int trafione = 0, proby = 0;
  for (; trafione < 12 && proby < 200; ++proby) {
    int kanal[2];
    ASSERT_EQ(::pipe(kanal), 0);
    pid_t dziecko = ::fork();
    ASSERT_GE(dziecko, 0);
    if (dziecko == 0) {
      ::close(kanal[0]);
      zapisujBezKonca(plik, kanal[1]);
    }
    ::close(kanal[1]);
    // The first save, as long as a save takes here.
    char c = 0;
    ASSERT_EQ(::read(kanal[0], &c, 1), 1) << "the saving process died before its first save";
    const auto poczatek = std::chrono::steady_clock::now();
    ASSERT_EQ(::read(kanal[0], &c, 1), 1) << "the saving process died in its first save";
    const auto dlugosc = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - poczatek);
    // Into the next save, then a random moment of it.
    ::fcntl(kanal[0], F_SETFL, O_NONBLOCK);
    const auto koniecCzekania = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((c = ostatniZnak(kanal[0], c)) != kPoczatek &&
           std::chrono::steady_clock::now() < koniecCzekania)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(
        int64_t(los() % uint64_t(std::max<int64_t>(1, dlugosc.count())))));
    ::kill(dziecko, SIGKILL);
    int status = 0;
    ::waitpid(dziecko, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Dead now, it marks nothing more: a save it had begun and not ended is where it died.
    if (ostatniZnak(kanal[0], c) == kPoczatek) ++trafione;
    ::close(kanal[0]);

    ProfileStore profil(plik);
    ASSERT_TRUE(profil.persistent()) << profil.openError();
    const int n = profil.getInt(std::string(zapisSwiata::kLiczba));
    ASSERT_TRUE(n == kDuzy || n == kMaly) << "attempt " << proby << ": count " << n;
    const std::string nazwa = n == kDuzy ? "c_trawa_klocek" : "c_lod_klocek";
    const float g = profil.getFloat(zapisSwiata::kluczY(0));
    auto rekordy = zapisSwiata::wczytaj(profil);
    ASSERT_EQ(int(rekordy.size()), n) << "attempt " << proby;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(rekordy[size_t(i)].nazwa, nazwa) << "attempt " << proby << ", record " << i;
      ASSERT_EQ(rekordy[size_t(i)].pozycja, Vec3(float(i), g, 0))
          << "attempt " << proby << ", record " << i;
    }
  }
  EXPECT_EQ(trafione, 12) << "only " << trafione << " of " << proby
                          << " kills landed inside a save";
  usunPlik(plik);
}

// Write groups keep commits back until the outermost one ends.
TEST(ZapisSwiata, WriteGroupCommitsOnceAtItsEnd) {
  const auto plik = plikTestu();
  usunPlik(plik);
  {
    ProfileStore p(plik);
    p.writeTogether([&] {
      p.setInt("a", 1);
      p.flush();
      p.commitIfDue();
      p.writeTogether([&] { p.setInt("b", 2); });
      EXPECT_TRUE(p.inWriteGroup());
      EXPECT_EQ(p.pendingCount(), 2u);
    });
    EXPECT_FALSE(p.inWriteGroup());
    EXPECT_EQ(p.pendingCount(), 0u);
  }
  ProfileStore znow(plik);
  EXPECT_EQ(znow.getInt("a"), 1);
  EXPECT_EQ(znow.getInt("b"), 2);
  usunPlik(plik);
}

// SAVE says on the display whether the world reached the profile: a save that another program's
// lock keeps out of the file is not told as saved.
TEST(ZapisSwiata, TheNoticeSaysWhetherTheSaveReachedTheFile) {
  const auto plik = plikTestu();
  usunPlik(plik);
  {
    ProfileStore profil(plik);
    profil.setLockTimeout(std::chrono::milliseconds(50));
    World world;
    world.setProfile(&profil);
    GameObject& baner = world.create("Komunikat");
    GameObject& napis = world.create("Napis", &baner.transform());
    Label& tekst = world.create("Tekst", &napis.transform()).add<Label>();
    komunikat& k = baner.add<komunikat>();
    k.napis = &napis;
    k.tekst = &tekst;
    GameObject& swiat = world.create("Swiat");
    zapiszDane& zapis = swiat.add<zapiszDane>();
    zapis.komunikatZapisu = &k;
    world.create("c_", &swiat.transform()).tag = "c_trawa_klocek";
    world.step(1.0f / 60);
    EXPECT_FALSE(napis.activeSelf());

    zapis.zapiszDanePolozenie();
    EXPECT_TRUE(napis.activeSelf());
    EXPECT_EQ(tekst.text, "WORLD SAVED");
    for (int i = 0; i < 100; ++i) world.step(1.0f / 60);
    EXPECT_FALSE(napis.activeSelf()) << "the notice goes again";

    sqlite3* inny = nullptr;
    ASSERT_EQ(sqlite3_open(plik.c_str(), &inny), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(inny, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    world.create("c_", &swiat.transform()).tag = "c_lod_klocek";
    zapis.zapiszDanePolozenie();
    EXPECT_TRUE(napis.activeSelf());
    EXPECT_EQ(tekst.text, "SAVE FAILED");
    sqlite3_exec(inny, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(inny);
  }
  usunPlik(plik);
}

}  // namespace
