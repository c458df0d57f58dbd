#pragma once
// A piece of the game's state that belongs to one world, beside dane: the engine's per-world
// part (engine/world_part.h), told apart by `Wlasciciel`, the class the value belongs to, so
// values of one type belonging to different classes stay apart.
//
//   static int& wstrzymane(World& swiat) { return stanSwiata<przyblizSzescian, int>(swiat); }
#include "engine/world_part.h"

namespace kostka::game {

template <class Wlasciciel, class T>
T& stanSwiata(World& swiat) {
  struct Stan {
    T wartosc{};
  };
  return worldPart<Stan>(swiat).wartosc;
}

}  // namespace kostka::game
