/*
 * Any of the seven keys answers at once; otherwise the global flag is returned and left uncleared.
 */
#include "game/weapons/zmianaBroni.h"

#include <string>

#include "engine/ui/input.h"
#include "game/core/dane.h"

namespace kostka::game {

bool zmianaBroni() {
  for (char n = '1'; n <= '7'; ++n)
    if (input().keyPressed(std::string(1, n))) return true;
  return globalData::dane::zmieniamBron;
}

}  // namespace kostka::game
