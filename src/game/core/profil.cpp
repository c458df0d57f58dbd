/*
 * Sets up and updates the player's stored counters. The ammunition rows are filtered from the
 * weapon table at compile time, and both the first-run set-up and a refill write them through
 * zapiszAmunicje. Each half of the set-up is guarded by the presence of its own key, so running it
 * at every scene start leaves existing progress alone. Additions to counters go through suma,
 * which clamps.
 */
#include "game/core/profil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/profile_store.h"
#include "engine/random.h"
#include "game/weapons/tabelaBroni.h"

namespace kostka::game::profil {
namespace {

// The weapon table's rows with ammunition, in table order.
constexpr size_t kLiczbaAmunicji = [] {
  // Counted first because the array's size must be a constant. The fill below uses the same
  // maMagazynek test, so its index stays within this size.
  size_t n = 0;
  for (const Bron& b : detail::kBronie) n += b.maMagazynek() ? 1 : 0;
  return n;
}();
constexpr auto kAmunicje = [] {
  std::array<Amunicja, kLiczbaAmunicji> out{};
  size_t n = 0;
  for (const Bron& b : detail::kBronie)
    if (b.maMagazynek()) out[n++] = {b.nazwa, b.nazwaAmunicji, b.magazynek, b.rezerwa};
  return out;
}();

}  // namespace

std::span<const Amunicja> amunicje() {
  return kAmunicje;
}

const Amunicja* amunicjaBroni(std::string_view bron) {
  for (const Amunicja& a : kAmunicje)
    if (a.bron == bron) return &a;
  return nullptr;
}

std::string kluczMagazynka(std::string_view nazwaAmunicji) {
  return "ammo" + std::string(nazwaAmunicji) + "_m";
}
std::string kluczRezerwy(std::string_view nazwaAmunicji) {
  return "ammo" + std::string(nazwaAmunicji) + "_k";
}
std::string kluczLiczby(std::string_view item) {
  return std::string(item) + "_count";
}

static void zapiszAmunicje(ProfileStore& p, const Amunicja& a) {
  p.setInt(kluczMagazynka(a.nazwa), a.magazynek);
  // A row with reserve -1 gets no "_k" key at all, rather than a stored -1.
  if (a.rezerwa >= 0) p.setInt(kluczRezerwy(a.nazwa), a.rezerwa);
}

bool napelnijAmunicje(ProfileStore& p, std::string_view bron) {
  const Amunicja* a = amunicjaBroni(bron);
  if (!a) return false;
  zapiszAmunicje(p, *a);
  return true;
}

int inicjalizujMonetyIAmunicje(ProfileStore& p) {
  // The key's presence decides, not its value: a player who has spent down to 0 coins is not given
  // the opening sum again.
  if (p.has(kMonety)) return p.getInt(kMonety);
  p.setInt(kMonety, kMonetyNaStart);
  for (const Amunicja& a : kAmunicje) zapiszAmunicje(p, a);
  return kMonetyNaStart;
}

bool inicjalizujItemy(ProfileStore& p, std::span<const std::string> itemy) {
  if (p.has(kFirstRun)) return false;
  p.setInt(kLvl, 1);
  for (const std::string& item : itemy) p.setInt(kluczLiczby(item), kSztukNaStart);
  // Written after the counts, since this key blocks every later call. An item added to the list
  // afterwards therefore gets no starting count here.
  p.setInt(kFirstRun, 1);
  return true;
}

static int przytnij(int64_t v) {
  return int(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int suma(int a, int b) {
  return przytnij(int64_t(a) + b);
}
int roznica(int a, int b) {
  return przytnij(int64_t(a) - b);
}

static void dodajDoKlucza(ProfileStore& p, const char* klucz, int ile) {
  p.setInt(klucz, suma(p.getInt(klucz), ile));
}

Nagroda nagrodaZaZabicie(ProfileStore& p, Random& los, bool multiplayer) {
  Nagroda n;
  n.exp = los.rangeInclusive(5, 14);
  dodajDoKlucza(p, kExpGained, n.exp);
  // A kill that finds the bar full starts the next level and does not count towards it.
  int exp = p.getInt(kExp);
  // The old value is tested, so 95 plus an award of 10 is stored as 105. The next kill raises the
  // level and resets the bar to 0, and its own award reaches only "expGained".
  if (exp >= 100) {
    dodajDoKlucza(p, kLvlOfPlayer, 1);
    p.setInt(kExp, 0);
    n.nowyPoziom = true;
  } else {
    p.setInt(kExp, suma(exp, n.exp));
  }
  if (multiplayer) {
    n.monety = los.rangeInclusive(1, 9);
    dodajDoKlucza(p, kCoinsEarned, n.monety);
    dodajDoKlucza(p, kMonety, n.monety);
  }
  dodajDoKlucza(p, kKilledEnemies, 1);
  return n;
}

}  // namespace kostka::game::profil
