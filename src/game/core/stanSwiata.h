#pragma once
// A piece of the game's state that belongs to one world, beside dane: made (value-initialised)
// on the world's first ask and kept as long as that world, so each game in a process has its
// own. `Wlasciciel`, the class the value belongs to, keeps values of one type apart.
//
//   static int& wstrzymane(World& swiat) { return stanSwiata<przyblizSzescian, int>(swiat); }
#include "engine/system.h"
#include "engine/world.h"

namespace kostka::game {

template <class Wlasciciel, class T>
T& stanSwiata(World& swiat) {
  struct Stan : System {
    explicit Stan(World&) {}
    T wartosc{};
  };
  return swiat.standIn<Stan>().wartosc;
}

}  // namespace kostka::game
