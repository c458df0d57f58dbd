// A save must reach the profile whole or not at all: a process killed while it saves leaves
// either the whole previous world or the whole new one, never a mixture. The saving process
// here is a real one (forked), killed with SIGKILL at random moments of a save while it saves
// again and again; it tells through shared memory whether it is inside a save, so a kill that
// came between two saves is told apart and tried again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/profile_store.h"
#include "engine/world.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"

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

// What the saving process shows the test, in memory both share.
struct StanZapisu {
  std::atomic<int> wZapisie{0};             // 1 from the start of a save to its end
  std::atomic<int64_t> czasZapisuUs{1000};  // how long the last whole save took
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

int64_t teraz() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The saving process: two worlds by turns, a large one of grass and a small one of ice, every
// piece of save number g standing at height g. Tells the parent once the first save is done.
[[noreturn]] void zapisujBezKonca(const std::filesystem::path& plik, int kanal, StanZapisu& stan) {
  ProfileStore profil(plik);
  World world;
  world.setProfile(&profil);
  GameObject& swiat = world.create("Swiat");
  zapiszDane& zapis = swiat.add<zapiszDane>();
  int g = profil.getInt("pokolenie");
  for (bool powiedziane = false;; ++g) {
    for (Transform* c : swiat.transform().children()) world.destroy(c->gameObject());
    world.step(1.0f / 60);
    const bool duzy = g % 2 == 0;
    for (int i = 0; i < (duzy ? kDuzy : kMaly); ++i) {
      GameObject& o = world.create("c_", &swiat.transform());
      o.tag = duzy ? "c_trawa_klocek" : "c_lod_klocek";
      o.transform().setPosition({float(i), float(g), 0});
    }
    stan.wZapisie = 1;
    const int64_t poczatek = teraz();
    profil.setInt("pokolenie", g + 1);
    zapis.zapiszDanePolozenie();
    stan.czasZapisuUs = std::max<int64_t>(1, teraz() - poczatek);
    stan.wZapisie = 0;
    if (!powiedziane) {
      char c = 1;
      powiedziane = ::write(kanal, &c, 1) == 1;
    }
  }
}

TEST(ZapisSwiata, KilledWhileSavingLeavesOneWholeWorld) {
  const auto plik = plikTestu();
  usunPlik(plik);
  void* pamiec = ::mmap(nullptr, sizeof(StanZapisu), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pamiec, MAP_FAILED);
  StanZapisu& stan = *new (pamiec) StanZapisu;
  std::mt19937 los(12345);
  // Twelve kills that landed inside a save; a kill that missed (the save ended first) counts
  // nothing, and a machine that misses far too often fails rather than passing untried.
  int trafione = 0, proby = 0;
  for (; trafione < 12 && proby < 200; ++proby) {
    int kanal[2];
    ASSERT_EQ(::pipe(kanal), 0);
    stan.wZapisie = 0;
    pid_t dziecko = ::fork();
    ASSERT_GE(dziecko, 0);
    if (dziecko == 0) {
      ::close(kanal[0]);
      zapisujBezKonca(plik, kanal[1], stan);
    }
    ::close(kanal[1]);
    char c = 0;
    ASSERT_EQ(::read(kanal[0], &c, 1), 1) << "the saving process died before its first save";
    ::close(kanal[0]);
    // Into the next save, then a random moment of it (its length as the last one took).
    const auto koniecCzekania = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stan.wZapisie == 0 && std::chrono::steady_clock::now() < koniecCzekania)
      std::this_thread::yield();
    std::this_thread::sleep_for(
        std::chrono::microseconds(int64_t(los() % uint64_t(stan.czasZapisuUs.load()))));
    ::kill(dziecko, SIGKILL);
    int status = 0;
    ::waitpid(dziecko, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Dead now, it can change nothing: a save it was in stays marked.
    if (stan.wZapisie == 1) ++trafione;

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
  ::munmap(pamiec, sizeof(StanZapisu));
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

}  // namespace
