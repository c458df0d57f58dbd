/*
 * Sets up a single-player scene and then serves its buttons. created() publishes the controller
 * for its world; started() activates the chosen level, copies the scene's objects and limits into
 * the shared dane, loads the coin balance, fills the inventory and shows the first weapon.
 * Afterwards the button methods mostly pass their value on to dane, which holds the shop and
 * damage rules and calls back here for sounds, weapon changes and the end of the game. Delayed
 * steps are scheduled by method name, so those names must agree with the registration at the end.
 */
#include "game/core/instalujDane.h"

#include "engine/media/animator.h"
#include "engine/nav/navigation.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/dane.h"
#include "game/core/profil.h"
#include "game/core/stanSwiata.h"
#include "game/core/tabeleItemow.h"

namespace kostka::game {

using globalData::dane;

Ref<instalujDane>& instalujDane::getInstance(World& swiat) {
  // One slot per world, keyed by this class. A controller created later in the same world replaces
  // the earlier one.
  return stanSwiata<instalujDane, Ref<instalujDane>>(swiat);
}

void instalujDane::created() {
  // Done at creation and not in started(), so that other components can find the controller while
  // they start.
  getInstance(world()) = this;
}

void instalujDane::started() {
  ProfileStore& p = world().profile();
  dane& d = dane::of(world());

  // The level chosen in the menu: its object holds its enemies and stands where the player
  // starts. An index the scene has no level for leaves the scene as it is.
  int lvl = p.getInt(profil::kCLvl, 0);
  if (GameObject* levele = enemiesLevels.get()) {
    Transform& t = levele->transform();
    // Guards against a stored index that does not fit: with 3 levels, 0 to 2 are accepted, while
    // -1 or 3 activates nothing and leaves the player where the scene put him.
    if (lvl >= 0 && lvl < t.childCount()) {
      Transform* level = t.child(lvl);
      // Just the chosen level is switched on; its siblings are not touched, so they have to be
      // inactive in the scene already.
      level->gameObject().setActive(true);
      if (GameObject* postac = postacGlowna.get())
        postac->transform().setPosition(level->position());
    }
  }

  d.nazwaAktualnejBroni.clear();
  // Must be set at each start, because dane outlives the scene: after a death the old total of 0
  // or less would still be there. It is also set before gameCtrl below, so graczNieZyje never sees
  // this controller together with the old HP.
  d.hpWartosc = 500;

  d.animatorGlownejPostaci = animatorGlownejPostaci;
  d.glowneZrodloDzwieku = zrodloDzwieku;
  d.postacGlowna = postacGlowna;
  // Enemies far from the player and out of the main camera's view steer with less detail.
  if (NavWorld* nav = findNavigation(world()))
    nav->setDetailFocus(postacGlowna.get(), [&swiat = world()] {
      NavWorld::SeenTest seen;
      // The camera is looked up whenever the test is requested, so a change of main camera is
      // followed. The returned test holds its own copy of the frustum and does not need the camera
      // to stay alive. Without a main camera the test is returned empty.
      if (const Camera* c = Camera::main(swiat))
        seen = [view = c->frustum()](Vec3 centre, float radius) {
          return view.sees(WorldBox{centre, {radius, radius, radius}});
        };
      return seen;
    });
  d.hp = hp;
  d.monety = monety;
  d.gameCtrl = this;
  d.buyAmmoBtn = buyAmmoBtn;
  d.buyText = buyAmmoTxt;
  d.cenaAmmoText = cenaAmmoText;
  d.ammoCount = ammoCount;
  d.efektKrwi = efektKrwiAnim;
  d.koniecGryAnim = koniecGry;
  d.tabelaItemow = tabelaItemow1;
  d.tabelaItemow2 = tabelaItemow2;
  d.tabelaItemowDolna = tabelaItemowDolna;
  // The zombie limit comes from a field with a different name. The soldier, police and terrorist
  // limits are not set here and keep the value they had.
  d.maxIloscZombie = maxIloscMCSkins;
  d.maxIloscCzolgow = maxIloscCzolgow;
  d.maxIloscHelikopterow = maxIloscHelikopterow;
  d.maxIloscBombowcow = maxIloscBombowcow;
  d.maxIloscWyrzutni = maxIloscWyrzutni;
  // The counts belong to the scene being left. Without the reset, 5 tanks counted in the last
  // level would already fill a limit of 5 in this one.
  d.aktualnaIloscZolnierzy = 0;
  d.aktualnaIloscZombie = 0;
  d.aktualnaIloscPolicji = 0;
  d.aktualnaIloscTerrorystow = 0;
  d.aktualnaIloscCzolgow = 0;
  d.aktualnaIloscHelikopterow = 0;
  d.aktualnaIloscBombowcow = 0;
  d.aktualnaIloscWyrzutni = 0;
  d.ponizejPowierzchni = ponizejPowierchni;

  // The initialisation returns the balance, so the shared total and the label both begin from what
  // the profile holds.
  d.monetyWartosc = profil::inicjalizujMonetyIAmunicje(p);
  if (Label* l = monety.get()) l->text = "x" + std::to_string(d.monetyWartosc);

  przygotujInwentarz(world(), itemy, zaladowaneItemy, tabelaItemow1.get(), tabelaItemow2.get());

  // FIRE works from the first frame: the weapon last equipped, or the pistol, is in hand. The
  // other weapon models are left to put themselves away as they start.
  d.nazwaAktualnejBroni = bronNaStart(p);
  // Shown directly and not through ustawBron, so a fallback to the pistol does not overwrite the
  // weapon stored in the profile.
  pokazBron(world(), wszystkieBronieGracza.get(), d.nazwaAktualnejBroni, ammoImg.get(), ammoSprite,
            ammoCount.get(), false);
}

// The stored weapon is taken if it is in the weapon list, is not of the kind Dlon and has a child
// of that name among the player's models. A stored name whose model is absent from this scene
// therefore gives "pistolet".
std::string instalujDane::bronNaStart(const ProfileStore& p) const {
  std::string ostatnia = p.getString(profil::kOstatniaBron);
  const Bron* b = znajdzBron(ostatnia);
  GameObject* bronie = wszystkieBronieGracza.get();
  if (b && b->rodzaj != RodzajBroni::Dlon && bronie && bronie->transform().find(ostatnia))
    return ostatnia;
  return "pistolet";
}

void instalujDane::wlaczDzwiek(int cyfra) {
  dzwiek::zagraj(zrodloDzwieku.get(), wszystkieDzwieki, cyfra);
}

void instalujDane::zatrzymajDzwiek() {
  if (AudioSource* zrodlo = zrodloDzwieku.get()) zrodlo->stop();
}

void instalujDane::wylaczTabeleWyboruBroni() {
  // The panel stays up for another 0.15 seconds. The second method is found by its name, so it
  // must stay registered under this one.
  schedule("wylaczTabeleWyboruBroni2", 0.15f);
}

void instalujDane::wylaczTabeleWyboruBroni2() {
  if (GameObject* t = tabelaWyboruBroni.get()) t->setActive(false);
}

// Equips nothing itself: it leaves the index and raises the flag in dane for the code that
// performs the change. The index is written first, so it is in place once the flag is seen.
void instalujDane::zmienBron(int i) {
  dane& d = dane::of(world());
  d.bronDoAkywacji = i;
  d.zmieniamBron = true;
}

void instalujDane::strzelaBool(bool x) {
  dane::of(world()).strzela = x;
}

void instalujDane::ustawBron(std::string bron) {
  // A name the weapon list does not know is not stored, which keeps the profile's last weapon one
  // that bronNaStart can look up. The same profile entry is read at the next start.
  if (znajdzBron(bron)) world().profile().setString(profil::kOstatniaBron, bron);
  dane::of(world()).nazwaAktualnejBroni = bron;
  pokazBron(world(), wszystkieBronieGracza.get(), bron, ammoImg.get(), ammoSprite, ammoCount.get());
}

// The buttons' way into the shop: this call fixes the price, the next one the ammunition, and
// kupAmmo uses both from dane. Both must have been given before the purchase.
void instalujDane::sprawdzCzyGraczMaWystarczajacoDuzoMonet(int cena) {
  dane::of(world()).sprawdzCzyMamMonety(cena);
}

void instalujDane::amunicjeDoJakiejBroniChceKupic(std::string nazwa) {
  dane::of(world()).nazwaNabojuDoKupna = std::move(nazwa);
}

void instalujDane::kupAmmo() {
  dane::of(world()).kupAmmo();
}

void instalujDane::koniecGryLvl() {
  // hpGracza calls this for the fatal hit and again for hits after it, so it has to bear repeated
  // calls within the two seconds.
  schedule("resetujLvl", 2.0f);
}

void instalujDane::resetujLvl() {
  world().loadScene("Menu");
}

KOSTKA_REGISTER(instalujDane) {
  t.field("zrodloDzwieku", &instalujDane::zrodloDzwieku);
  t.field("wszystkieDzwieki", &instalujDane::wszystkieDzwieki);
  t.field("tabelaWyboruBroni", &instalujDane::tabelaWyboruBroni);
  t.field("tabelaSklepu", &instalujDane::tabelaSklepu);
  t.field("wszystkieBronieGracza", &instalujDane::wszystkieBronieGracza);
  t.field("animatorGlownejPostaci", &instalujDane::animatorGlownejPostaci);
  t.field("postacGlowna", &instalujDane::postacGlowna);
  t.field("hp", &instalujDane::hp);
  t.field("monety", &instalujDane::monety);
  t.field("buyAmmoBtn", &instalujDane::buyAmmoBtn);
  t.field("buyAmmoTxt", &instalujDane::buyAmmoTxt);
  t.field("cenaAmmoText", &instalujDane::cenaAmmoText);
  t.field("ammoCount", &instalujDane::ammoCount);
  t.field("ammoImg", &instalujDane::ammoImg);
  t.field("ammoSprite", &instalujDane::ammoSprite);
  t.field("efektKrwiAnim", &instalujDane::efektKrwiAnim);
  t.field("koniecGry", &instalujDane::koniecGry);
  t.field("tabelaItemow1", &instalujDane::tabelaItemow1);
  t.field("tabelaItemow2", &instalujDane::tabelaItemow2);
  t.field("tabelaItemow3", &instalujDane::tabelaItemow3);
  t.field("tabelaItemowDolna", &instalujDane::tabelaItemowDolna);
  t.field("itemy", &instalujDane::itemy);
  t.field("maxIloscMCSkins", &instalujDane::maxIloscMCSkins);
  t.field("maxIloscCzolgow", &instalujDane::maxIloscCzolgow);
  t.field("maxIloscHelikopterow", &instalujDane::maxIloscHelikopterow);
  t.field("maxIloscBombowcow", &instalujDane::maxIloscBombowcow);
  t.field("maxIloscWyrzutni", &instalujDane::maxIloscWyrzutni);
  t.field("liczbaPkt", &instalujDane::liczbaPkt);
  t.field("ponizejPowierchni", &instalujDane::ponizejPowierchni);
  t.field("zaladowaneItemy", &instalujDane::zaladowaneItemy);
  t.field("enemiesLevels", &instalujDane::enemiesLevels);
  // Besides the methods for buttons, this list has to include wylaczTabeleWyboruBroni2 and
  // resetujLvl, which schedule refers to by name.
  t.method("wlaczDzwiek", &instalujDane::wlaczDzwiek);
  t.method("zatrzymajDzwiek", &instalujDane::zatrzymajDzwiek);
  t.method("wylaczTabeleWyboruBroni", &instalujDane::wylaczTabeleWyboruBroni);
  t.method("wylaczTabeleWyboruBroni2", &instalujDane::wylaczTabeleWyboruBroni2);
  t.method("zmienBron", &instalujDane::zmienBron);
  t.method("strzelaBool", &instalujDane::strzelaBool);
  t.method("ustawBron", &instalujDane::ustawBron);
  t.method("sprawdzCzyGraczMaWystarczajacoDuzoMonet",
           &instalujDane::sprawdzCzyGraczMaWystarczajacoDuzoMonet);
  t.method("amunicjeDoJakiejBroniChceKupic", &instalujDane::amunicjeDoJakiejBroniChceKupic);
  t.method("kupAmmo", &instalujDane::kupAmmo);
  t.method("koniecGryLvl", &instalujDane::koniecGryLvl);
  t.method("resetujLvl", &instalujDane::resetujLvl);
}

}  // namespace kostka::game
