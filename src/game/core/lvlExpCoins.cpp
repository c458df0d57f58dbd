#include "game/core/lvlExpCoins.h"

#include <string>

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

void lvlExpCoins::started() {
  ProfileStore& p = world().profile();
  const std::string teksty[] = {
      "LEVEL: " + std::to_string(p.getInt(profil::kLvlOfPlayer)),
      "EXP: " + std::to_string(p.getInt(profil::kExp)) + "/100",
      // A new player has no balance yet; the first game starts it at the opening sum, so the
      // menu shows that sum rather than a 0 the game never shows. Nothing is written here.
      "Coins: " + std::to_string(p.getInt(profil::kMonety, profil::kMonetyNaStart)),
  };
  Transform& t = transform();
  for (int i = 0; i < 3 && i < t.childCount(); ++i)
    if (Label* l = t.child(i)->gameObject().component<Label>()) l->text = teksty[i];
}

KOSTKA_REGISTER(lvlExpCoins) {}

}  // namespace kostka::game
