/*
 * Fills the result labels from the profile when the screen starts, then pays the kill bonus into
 * the stored coin balance.
 */
#include "game/core/statsEnd.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

void statsEnd::started() {
  ProfileStore& p = world().profile();
  const int zabici = p.getInt(profil::kKilledEnemies);
  auto pokaz = [this](size_t i, std::string tekst) {
    // An index past the end of the list or an empty reference is skipped, so a screen with fewer
    // labels still pays the bonus.
    if (i < txt.size())
      if (Label* l = txt[i].get()) l->text = std::move(tekst);
  };
  pokaz(0, "ENEMIES KILLED: " + std::to_string(zabici));
  pokaz(2, "EXP GAINED: " + std::to_string(p.getInt(profil::kExpGained)));
  pokaz(3, "COINS EARNED: " + std::to_string(p.getInt(profil::kCoinsEarned)));
  // Held at the ends of the int range, as the other counters are.
  const int64_t premia = std::clamp<int64_t>(
      int64_t(zabici) * kwota, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // With 12 kills and kwota 5 this adds 60; label 3 above shows kCoinsEarned without it.
  p.setInt(profil::kCoins, profil::suma(p.getInt(profil::kCoins), int(premia)));
}

KOSTKA_REGISTER(statsEnd) {
  t.field("txt", &statsEnd::txt);
  t.field("kwota", &statsEnd::kwota);
}

}  // namespace kostka::game
