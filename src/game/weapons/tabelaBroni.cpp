/*
 * Hands out the compile-time weapon table, whole or by exact name, without copying rows.
 */
#include "game/weapons/tabelaBroni.h"

namespace kostka::game {

std::span<const Bron> bronie() {
  return detail::kBronie;
}

const Bron* znajdzBron(std::string_view nazwa) {
  for (const Bron& b : detail::kBronie)
    if (b.nazwa == nazwa) return &b;
  return nullptr;
}

}  // namespace kostka::game
