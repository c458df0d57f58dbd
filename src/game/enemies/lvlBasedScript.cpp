#include "game/enemies/lvlBasedScript.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

rodzajJednostki lvlBasedScript::jednostkaDla(enemies e, Random& los) {
  switch (e) {
    // The fifth skin and the fifth creature are kept for the levels that place them.
    case enemies::MC_Skins:
      return rodzajJednostki(
          los.rangeInclusive(int(rodzajJednostki::MCSkins1), int(rodzajJednostki::MCSkins4)));
    case enemies::Czolgi:
      return rodzajJednostki::Czolgi;
    case enemies::Helikoptery:
      return rodzajJednostki::Helikoptery;
    case enemies::Bombowce:
      return rodzajJednostki::Bombowce;
    case enemies::Wyrzutnie_rakiet:
      return rodzajJednostki::WyrzutnieRakiet;
    case enemies::Pokemony:
      return rodzajJednostki(
          los.rangeInclusive(int(rodzajJednostki::Pokemon1), int(rodzajJednostki::Pokemon4)));
  }
  return rodzajJednostki::MCSkins1;
}

void lvlBasedScript::started() {
  std::vector<spawnPoint*> spawnery;
  Transform& t = transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (spawnPoint* s = t.child(i)->gameObject().component<spawnPoint>()) spawnery.push_back(s);

  // By the number of unlocked levels, not the level being played. A player who has unlocked
  // more levels than the table covers keeps meeting its last kind.
  const int lvl = world().profile().getInt(profil::kLvl);
  if (!enemiesOnLevels.empty()) {
    size_t indeks = size_t(std::max(lvl, 0));
    if (indeks >= enemiesOnLevels.size()) {
      log::once(log::Level::Warning,
                fmt::format("lvlBasedScript {}: no enemy kind for lvl {}, using the last one",
                            gameObject().name, lvl));
      indeks = enemiesOnLevels.size() - 1;
    }
    for (spawnPoint* s : spawnery) {
      sp = s;
      s->wyborJednostki = jednostkaDla(enemiesOnLevels[indeks], world().random());
    }
  }

  if (lvlBased && !spawnery.empty())
    for (int i = 0; i < kDodatkoweJednostki; ++i)
      spawnery[size_t(i) % spawnery.size()]->maxIloscJednostek += 1;
}

KOSTKA_REGISTER(lvlBasedScript) {
  t.field("lvlBased", &lvlBasedScript::lvlBased);
  t.field("sp", &lvlBasedScript::sp);
  t.field("enemiesOnLevels", &lvlBasedScript::enemiesOnLevels);
}

}  // namespace kostka::game
