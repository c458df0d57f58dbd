#pragma once
// The weapon table and the sound table: every weapon is known by its lower-case weapon name,
// every one-shot game sound by its number in the game controller's clip array.
#include <span>
#include <string>
#include <string_view>

namespace kostka {
class ProfileStore;
class GameObject;
class Image;
class Label;
class AudioSource;
struct AudioClip;
}  // namespace kostka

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

struct Bron {
  std::string_view nazwa;
  RodzajBroni rodzaj;
  std::string_view nazwaAmunicji;  // empty for the hand and melee weapons
  int ikona;                       // index into the display's ammunition pictures; -1: none
  int dzwiek;                      // sound number per shot, blow or throw; -1: none
  bool maRezerwe() const { return rodzaj == RodzajBroni::Palna; }
  bool maMagazynek() const { return !nazwaAmunicji.empty(); }
};

// The sixteen rows, "dlon" first.
std::span<const Bron> bronie();
// The row of a weapon name; nullptr for names outside the table.
const Bron* znajdzBron(std::string_view nazwa);
// What the ammunition label shows for a weapon: "20/80" for firearms with a reserve, the
// magazine alone for the rest with ammunition, "∞" for melee weapons; empty for the hand.
std::string etykietaAmunicji(const Bron& bron, const ProfileStore& p);

// Equips a weapon on a character's weapon objects (the children of `wszystkieBronie`, each
// named by its weapon name): hides them all; unless the weapon is the empty hand, shows its
// ammunition icon and label, shows its object and takes its firing effect (the particle
// effect of the object's first child, or none) into the global state. An unknown name leaves
// the display and the effect as they were. `schowajInne` false leaves the other objects as they
// are (at a level's start, where the first-person models put themselves away as they start).
void pokazBron(GameObject* wszystkieBronie, std::string_view bron, Image* ammoImg,
               std::span<const std::string> ammoSprite, Label* ammoCount, bool schowajInne = true);
// Shows only the named weapon object (what other players see of a character).
void pokazTylkoObiektBroni(GameObject* wszystkieBronie, std::string_view bron);

// Sound numbers.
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

// Plays sound `numer` of the controller's table once on its source; numbers outside the table
// are ignored. Tools read the played numbers back.
void zagraj(AudioSource* zrodlo, std::span<const AudioClip> tabela, int numer);

}  // namespace dzwiek

}  // namespace kostka::game
