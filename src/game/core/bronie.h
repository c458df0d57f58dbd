#pragma once
// The weapon display and the sound table: equipping a weapon (by its row of the weapon table,
// weapons/tabelaBroni.h) on a character's weapon objects, and playing a game sound by number.
#include <span>
#include <string>
#include <string_view>

#include "game/weapons/tabelaBroni.h"

namespace kostka {
class ProfileStore;
class World;
class GameObject;
class Image;
class Label;
class AudioSource;
struct AudioClip;
}  // namespace kostka

namespace kostka::game {

// What the ammunition label shows for a weapon: "20/80" for firearms with a reserve, the
// magazine alone for the rest with ammunition, "∞" for melee weapons; empty for the hand.
std::string etykietaAmunicji(const Bron& bron, const ProfileStore& p);

// Equips a weapon on a character's weapon objects (the children of `wszystkieBronie`, each
// named by its weapon name): hides them all; unless the weapon is the empty hand, shows its
// ammunition icon and label, shows its object and takes its firing effect (the particle
// effect of the object's first child, or none) into the game state. An unknown name leaves
// the display and the effect as they were. `schowajInne` false leaves the other objects as they
// are (at a level's start, where the first-person models put themselves away as they start).
// The profile and the state are those of `swiat`.
void pokazBron(World& swiat, GameObject* wszystkieBronie, std::string_view bron, Image* ammoImg,
               std::span<const std::string> ammoSprite, Label* ammoCount, bool schowajInne = true);
// Shows only the named weapon object (what other players see of a character).
void pokazTylkoObiektBroni(GameObject* wszystkieBronie, std::string_view bron);

namespace dzwiek {

// Plays sound `numer` of the controller's table once on its source; numbers outside the table
// are ignored. Tools read the played numbers back.
void zagraj(AudioSource* zrodlo, std::span<const AudioClip> tabela, int numer);

}  // namespace dzwiek

}  // namespace kostka::game
