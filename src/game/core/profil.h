#pragma once
// The profile keys the game uses outside the saved world, their first-run values, and the two
// rules that touch many keys at once: the profile initialisation run by the game controllers
// at scene start and the kill award.
#include <span>
#include <string>
#include <string_view>

namespace kostka {
class Random;
class ProfileStore;
}  // namespace kostka

namespace kostka::game::profil {

// Key names.
inline constexpr const char* kMonety = "monety";
inline constexpr const char* kLvl = "lvl";
inline constexpr const char* kCLvl = "cLvl";
inline constexpr const char* kFirstRun = "firstRun";
inline constexpr const char* kExp = "exp";
inline constexpr const char* kLvlOfPlayer = "lvlOfPlayer";
inline constexpr const char* kExpGained = "expGained";
inline constexpr const char* kCoinsEarned = "coinsEarned";
inline constexpr const char* kKilledEnemies = "killedEnemies";
inline constexpr const char* kCoins = "coins";
inline constexpr const char* kWon = "won";
inline constexpr const char* kAds = "ADS";
inline constexpr const char* kNick = "nick";
inline constexpr const char* kWyborPostaci = "wyborPostaci";
// The weapon the player last equipped in the campaign, equipped again at the next level start.
inline constexpr const char* kOstatniaBron = "ostatniaBron";

inline constexpr int kMonetyNaStart = 1000;
inline constexpr int kSztukNaStart = 500;

// One row of the ammunition stock (from the weapon table): the full counts written on first run
// and by a purchase.
struct Amunicja {
  std::string_view bron;   // weapon name, "pistolet"
  std::string_view nazwa;  // ammunition name, "Pistolet"
  int magazynek;           // rounds in the magazine ("_m")
  int rezerwa;             // reserve rounds ("_k"); -1 when the weapon has no reserve
};

// The twelve weapons with ammunition, in the order their keys are written.
std::span<const Amunicja> amunicje();
// The row of a weapon name; nullptr for melee weapons, the empty hand and unknown names.
const Amunicja* amunicjaBroni(std::string_view bron);

// "ammo" + ammunition name + "_m" / "_k".
std::string kluczMagazynka(std::string_view nazwaAmunicji);
std::string kluczRezerwy(std::string_view nazwaAmunicji);
// Item name + "_count".
std::string kluczLiczby(std::string_view item);

// Writes a weapon's full ammunition counts, magazine before reserve. False (nothing written)
// for a weapon without ammunition.
bool napelnijAmunicje(ProfileStore& p, std::string_view bron);

// Profile initialisation, first half: coins and ammunition. A profile without "monety" gets
// 1000 coins and the full ammunition stock. Returns the coin balance for the cache and label.
int inicjalizujMonetyIAmunicje(ProfileStore& p);
// Second half, after the item templates are loaded: without "firstRun", "lvl" 1 and 500 of
// every item in list order, then "firstRun" 1. True when it wrote anything.
bool inicjalizujItemy(ProfileStore& p, std::span<const std::string> itemy);

// a + b and a - b, held at the ends of the int range instead of overflowing (counters and
// balances that scripts or long play could push past them).
int suma(int a, int b);
int roznica(int a, int b);

// What one kill paid.
struct Nagroda {
  int exp = 0;     // drawn award, 5 to 14
  int monety = 0;  // drawn coins, 1 to 9 (multiplayer only, else 0)
  bool nowyPoziom = false;
};
// The kill award, drawn from `los`. In a match the killer also earns coins.
Nagroda nagrodaZaZabicie(ProfileStore& p, Random& los, bool multiplayer);

}  // namespace kostka::game::profil
