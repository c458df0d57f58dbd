#include "game/weapons/zmianaBroni.h"

#include "game/core/dane.h"
#include "game/weapons/Gun_Activation.h"

namespace kostka::game {

bool zmianaBroni(World& swiat) {
  for (int n = 1; n <= 7; ++n)
    if (Gun_Activation::klawiszBroni(swiat, n)) return true;
  return globalData::dane::of(swiat).zmieniamBron;
}

}  // namespace kostka::game
