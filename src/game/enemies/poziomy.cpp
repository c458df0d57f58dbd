/*
 * Keeps the score of a running level in the world's shared `dane` and ends the level once the goal
 * is met. At the start it clears the points, hands itself to `dane`, and takes a single-player
 * goal from the level objects before drawing the points line. Each call of `dodajPunkt` then
 * either redraws that line or runs the ending: unlock, hide the interface, play the two animations
 * and load scene 0 after a delay.
 */
#include "game/enemies/poziomy.h"

#include "engine/globals.h"
#include "engine/media/animator.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/celPoziomu.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/instalujDaneMulti.h"
#include "game/core/profil.h"

namespace kostka::game {

using globalData::dane;

std::string poziomy::liniaPunktow(int punkty, int cel) {
  return "- POINTS: " + std::to_string(punkty) + "/" + std::to_string(cel) + " -";
}

void poziomy::started() {
  dane& d = dane::of(world());
  d.liczbaPunktow = 0;
  d.funkcjaPoziomow = this;
  ustawLicznikCeluPoziomu(*this);
  ProfileStore& p = world().profile();
  int cLvl = p.getInt(profil::kCLvl);
  if (Label* l = lvl.get()) l->text = "LEVEL " + std::to_string(cLvl + 1);

  // The goal is every enemy placed in the chosen level: the children of its level object.
  if (instalujDane* single = gameCtrlSingle.get()) {
    // With `cLvl` 2 and 12 children under level object 2 the goal becomes 12. An index outside the
    // children leaves `liczbaPkt` as it was. This must come before `pokazPunkty`, which prints the
    // goal.
    if (GameObject* levele = single->enemiesLevels.get()) {
      Transform& t = levele->transform();
      if (cLvl >= 0 && cLvl < t.childCount()) single->liczbaPkt = t.child(cLvl)->childCount();
    }
  }
  pokazPunkty();
}

int poziomy::cel() const {
  if (multi) {
    if (const instalujDaneMulti* m = gameCtrl.get()) return m->liczbaPkt;
  } else if (const instalujDane* s = gameCtrlSingle.get()) {
    return s->liczbaPkt;
  }
  return 0;
}

void poziomy::pokazPunkty() {
  if (Label* l = txt.get()) l->text = liniaPunktow(dane::of(world()).liczbaPunktow, cel());
}

void poziomy::dodajPunkt() {
  dane& d = dane::of(world());
  d.liczbaPunktow += 1;
  if (d.liczbaPunktow < cel()) {
    pokazPunkty();
    return;
  }
  // Only completing the highest unlocked level unlocks another.
  if (!multi) {
    // With `cLvl` 3 and "lvl" 4 the stored value becomes 5. A further point after the goal finds 4
    // against 5 and unlocks nothing more.
    ProfileStore& p = world().profile();
    int cLvl = p.getInt(profil::kCLvl);
    int odblokowane = p.getInt(profil::kLvl);
    if (cLvl + 1 == odblokowane) p.setInt(profil::kLvl, odblokowane + 1);
  }
  if (GameObject* ui = uiGry.get()) ui->setActive(false);
  if (AnimationController* a = efektKoniecGry.get()) a->play("sciemniaObraz", true);
  if (AnimationController* a = lvlCompleted.get()) a->play("anim_lvlCompleted", true);
  schedule("loadScene", 2.0f);
}

void poziomy::loadScene() {
  world().loadScene(0);
}

void poziomy::restart() {
  world().loadScene(0);
}

KOSTKA_REGISTER(poziomy) {
  t.field("txt", &poziomy::txt);
  t.field("lvl", &poziomy::lvl);
  t.field("gameCtrl", &poziomy::gameCtrl);
  t.field("gameCtrlSingle", &poziomy::gameCtrlSingle);
  t.field("efektKoniecGry", &poziomy::efektKoniecGry);
  t.field("lvlCompleted", &poziomy::lvlCompleted);
  t.field("uiGry", &poziomy::uiGry);
  t.field("multi", &poziomy::multi);
  t.field("aktualnaScena", &poziomy::aktualnaScena);
  t.method("dodajPunkt", &poziomy::dodajPunkt);
  // `dodajPunkt` schedules this method by the same string, so the two must stay equal.
  t.method("loadScene", &poziomy::loadScene);
  t.method("restart", &poziomy::restart);
}

// The game state's handle on this counter, for tools that read it by name.
KOSTKA_REGISTER_GLOBAL_AS(danePoziomy, "dane") {
  t.field("funkcjaPoziomow", &dane::funkcjaPoziomow);
}

}  // namespace kostka::game
