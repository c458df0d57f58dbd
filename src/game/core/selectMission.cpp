#include "game/core/selectMission.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/profil.h"
#include "game/core/stanSwiata.h"

namespace kostka::game {

Ref<selectMission>& selectMission::getInstnace(World& swiat) {
  return stanSwiata<selectMission, Ref<selectMission>>(swiat);
}

void selectMission::started() {
  getInstnace(world()) = this;
  ProfileStore& p = world().profile();
  const int odblokowane = p.getInt(profil::kLvl);
  Transform& t = transform();
  // Levels from "lvl" on keep the state the scene gives them (locked, under a lock cover).
  for (int i = 0; i < t.childCount() && i < odblokowane; ++i) {
    Transform& poziom = *t.child(i);
    if (Toggle* toggle = poziom.gameObject().component<Toggle>()) {
      toggle->interactable = true;
      toggle->setIsOn(true);
    }
    if (Transform* klodka = poziom.find(kKlodka)) klodka->gameObject().setActive(false);
    p.setInt(profil::kCLvl, i);
  }
  // A new profile has no level unlocked until its first game sets it up, yet SINGLE PLAYER
  // starts it on level 1: that level is not shown as locked.
  if (!p.has(profil::kLvl) && t.childCount() > 0)
    if (Transform* klodka = t.child(0)->find(kKlodka)) klodka->gameObject().setActive(false);
}

KOSTKA_REGISTER(selectMission) {}

}  // namespace kostka::game
