/*
 * Shows the stored number of wins when the menu starts, and its two button methods each load a
 * scene. The campaign's level travels through the profile: singlePlayer stores the chosen index
 * before it loads "Lvl1".
 */
#include "game/core/rozpocznijGre.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/profil.h"
#include "game/core/selectMission.h"

namespace kostka::game {

std::string rozpocznijGre::liniaWygranych(int wygrane) {
  return "TOTAL BATTELES WON: " + std::to_string(wygrane);
}

void rozpocznijGre::started() {
  ProfileStore& p = world().profile();
  if (!p.has(profil::kWon)) p.setInt(profil::kWon, 0);
  if (Label* l = tb.get()) l->text = liniaWygranych(p.getInt(profil::kWon));
}

void rozpocznijGre::singlePlayer() {
  // The first level switched on in the list; with none on, the stored choice stands.
  if (selectMission* lista = selectMission::getInstnace(world()).get()) {
    // The stored value is the child's index, from 0, so the third toggle stores 2. A child without
    // a Toggle is passed over but still takes up an index, and the search stops at the first one
    // switched on.
    Transform& t = lista->transform();
    for (int i = 0; i < t.childCount(); ++i) {
      Toggle* toggle = t.child(i)->gameObject().component<Toggle>();
      if (toggle && toggle->isOn()) {
        world().profile().setInt(profil::kCLvl, i);
        break;
      }
    }
  }
  world().loadScene("Lvl1");
}

void rozpocznijGre::rozpocznijMultiplayer() {
  world().loadScene("Multiplayer");
}

KOSTKA_REGISTER(rozpocznijGre) {
  t.field("tb", &rozpocznijGre::tb);
  t.method("singlePlayer", &rozpocznijGre::singlePlayer);
  t.method("rozpocznijMultiplayer", &rozpocznijGre::rozpocznijMultiplayer);
}

}  // namespace kostka::game
