#pragma once
// The saved world in the profile: its keys, the 60 piece names the loader knows, and the
// writing and checked reading of the records. A save is one commit of the store, so a process
// killed at any moment leaves either the whole previous world or the whole new one.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace kostka {
class ProfileStore;
}

namespace kostka::game::zapisSwiata {

inline constexpr std::string_view kLiczba = "liczbaSzescianow";
// Coordinates further out than this are taken for damage, not for a built world.
inline constexpr float kNajdalej = 100000;

std::string kluczNazwy(int i);   // "szescianNr" + i
std::string kluczX(int i);       // "x_szescianNr" + i
std::string kluczY(int i);       // "y_szescianNr" + i
std::string kluczObrotu(int i);  // "yObrot_szescianNr" + i
std::string kluczZ(int i);       // "z_szescianNr" + i

// The piece names a saved world may hold, in the loader's table order.
std::span<const std::string_view> nazwy();
bool znanaNazwa(std::string_view nazwa);

struct Rekord {
  std::string nazwa;
  Vec3 pozycja;
  float yObrot = 0;  // degrees
};

// Writes the records in order, five keys each (name, x, y, rotation, z), then the count, and
// commits them together. Records of higher indices from earlier saves stay, unread.
bool zapisz(ProfileStore& p, std::span<const Rekord> rekordy);

// Record i as stored, when it is one to recreate: a known name and usable numbers (a missing
// number reads as 0). Anything else is logged once and gives nothing.
std::optional<Rekord> rekord(const ProfileStore& p, int i);

// Every record to recreate, in index order. Bad records are logged and skipped, one line each;
// a count beyond the records present costs one line, not one per missing index. Nothing is
// written.
std::vector<Rekord> wczytaj(const ProfileStore& p);

}  // namespace kostka::game::zapisSwiata
