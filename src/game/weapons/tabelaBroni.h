#pragma once
// The weapon table: one row per weapon, known by its lower-case weapon name. Everything the
// game knows of a weapon is here: its kind, ammunition (name, full magazine and reserve), icon,
// sound, fire cycle, the damage it does to a campaign enemy by default and its first-person
// slot. The display (`bronie`), the profile (`profil`), the fire cycle (`cyklOgnia`), the
// enemies (`przeciwnikCtrl`) and the rig (`Gun_Activation`) read it; a new firearm is a row here
// plus its content. The table sits under every subsystem (src/game/CMakeLists.txt).
#include <array>
#include <span>
#include <string_view>

namespace kostka::game {

enum class RodzajBroni {
  Dlon,             // the empty hand
  Palna,            // firearm with magazine and reserve
  PalnaBezRezerwy,  // firearm with a magazine only
  Biala,            // melee: no ammunition, endless
  Rzucana,          // thrown: the magazine counts the pieces carried
  Miotacz,          // flamethrower
  Wyrzutnia,        // rocket launcher
};

// Sound numbers: the place of each one-shot game sound in the game controller's clip array.
namespace dzwiek {
inline constexpr int Pistolet = 1;
inline constexpr int Shotgun = 2;
inline constexpr int Karabin = 3;
inline constexpr int Minigun = 4;
inline constexpr int Tesla = 5;
inline constexpr int Zamach = 6;  // swing or throw
inline constexpr int Plomien = 7;
inline constexpr int Pila = 8;
inline constexpr int Bol = 9;  // hurt
inline constexpr int Rakieta = 10;
inline constexpr int TrafionyPojazd = 11;
inline constexpr int Przeladowanie = 13;
inline constexpr int Moneta = 14;
inline constexpr int Liczba = 15;  // clips in the table, 0 to 14
}  // namespace dzwiek

// A firearm's or melee weapon's fire cycle: while the trigger is held the per-shot method runs
// after `pierwszy` seconds, then every `okres`. No method: a throw or the bare hand.
struct OgienBroni {
  std::string_view stan;    // the character's animation state while firing
  std::string_view metoda;  // the per-shot method of the fire cycle, called by name
  float pierwszy = 0;
  float okres = 0;
  bool reczna = false;  // melee: the blow lands a moment later
};

struct Bron {
  std::string_view nazwa;
  RodzajBroni rodzaj;
  std::string_view nazwaAmunicji;  // its profile keys' part ("Pistolet"); empty: none
  int ikona;                       // index into the display's ammunition pictures; -1: none
  int dzwiek;                      // sound number per shot, blow or throw; -1: none
  int magazynek;                   // full magazine: first run, purchase, and a reload's rounds
  int rezerwa;                     // full reserve; -1 when it has none
  OgienBroni ogien;
  bool stopPrzedPrzeladowaniem;  // an empty magazine stops the cycle before the reload
  std::string_view poleObrazen;  // the campaign enemy's damage field for it; empty: none
  int obrazenia;                 // that field's default
  int slot;                      // first-person rig slot and its number key (1-7); 0: none

  constexpr bool maRezerwe() const { return rodzaj == RodzajBroni::Palna; }
  constexpr bool maMagazynek() const { return !nazwaAmunicji.empty(); }
};

// The sixteen rows, "dlon" first.
std::span<const Bron> bronie();
// The row of a weapon name; nullptr for names outside the table.
const Bron* znajdzBron(std::string_view nazwa);
// The default damage of the named weapon to a campaign enemy (0 for none), at compile time.
constexpr int obrazeniaWroga(std::string_view bron);

namespace detail {
using R = RodzajBroni;
// One row per line: name, kind, ammunition, icon, sound, magazine, reserve, fire cycle (state,
// per-shot method, first shot, period, melee), stop before reload, enemy field, damage, slot.
// clang-format off
inline constexpr std::array<Bron, 16> kBronie{{
    {"dlon",     R::Dlon,            "",         -1, -1,                 0,  -1, {},                                                   false, "",           0,   0},
    {"pistolet", R::Palna,           "Pistolet",  0, dzwiek::Pistolet,  20,  80, {"pistolet_anim", "dzwiekPistoletu", 0.07f, 0.767f}, false, "pistolet",  10,   1},
    {"shotgun",  R::Palna,           "Shotgun",   1, dzwiek::Shotgun,    7,  98, {"shotgun_anim", "dzwiekShotguna", 0.07f, 0.4f},     false, "shotgun",   25,   2},
    {"m16",      R::Palna,           "M16",       2, dzwiek::Karabin,   30,  90, {"minigun_anim", "dzwiekM16", 0.07f, 0.783f},        false, "m16",       20,   3},
    {"minigun",  R::Palna,           "Minigun",   3, dzwiek::Minigun,  100, 100, {"minigun_anim", "dzwiekMinigun", 0, 1.4f},          true,  "minigun",   30,   4},
    {"tesla",    R::PalnaBezRezerwy, "Tesla",     4, dzwiek::Tesla,    100,  -1, {"pistolet_anim", "dzwiekTesla", 0, 1.04f},          false, "tesla",     50,   5},
    {"topor",    R::Biala,           "",          5, dzwiek::Zamach,     0,  -1, {"rzut_anim", "dzwiekTopor", 0, 1.04f, true},        false, "topor",     50,   0},
    {"trucizna", R::Rzucana,         "Trucizna",  6, dzwiek::Zamach,   100,  -1, {},                                                   false, "trucizna",  30,   0},
    {"miotacz",  R::Miotacz,         "Miotacz",   7, dzwiek::Plomien,   10,  -1, {"minigun_anim", "dzwiekMiotacz", 0, 0.5f},          false, "miotaczInt", 5,   6},
    {"noz",      R::Rzucana,         "Noz",       8, dzwiek::Zamach,    10,  -1, {},                                                   false, "noz",       20,   0},
    {"pila",     R::Biala,           "",          9, dzwiek::Pila,       0,  -1, {"rzut_anim", "dzwiekPila", 0, 1.04f, true},         false, "pila",      50,   0},
    {"koktajl",  R::Rzucana,         "Koktajl",  10, dzwiek::Zamach,   100,  -1, {},                                                   false, "koktajl",   20,   0},
    {"katana",   R::Biala,           "",         11, dzwiek::Zamach,     0,  -1, {"rzut_anim", "dzwiekKatana", 0, 1.04f, true},       false, "katana",    40,   0},
    {"c4",       R::Rzucana,         "C4",       12, dzwiek::Zamach,   100,  -1, {},                                                   false, "c4",       100,   0},
    {"granat",   R::Rzucana,         "Granat",   13, dzwiek::Zamach,   100,  -1, {},                                                   false, "granat",   100,   0},
    {"bazooka",  R::Wyrzutnia,       "Bazooka",  14, dzwiek::Rakieta,  100,  -1, {},                                                   false, "bazooka",  100,   7},
}};
// clang-format on
}  // namespace detail

constexpr int obrazeniaWroga(std::string_view bron) {
  for (const Bron& b : detail::kBronie)
    if (b.nazwa == bron) return b.obrazenia;
  return 0;
}

}  // namespace kostka::game
