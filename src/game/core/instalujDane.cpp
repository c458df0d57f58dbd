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
#include "game/core/tabeleItemow.h"

namespace kostka::game {

using globalData::dane;

void instalujDane::created() {
  getInstance = this;
}

void instalujDane::started() {
  ProfileStore& p = world().profile();

  // The level chosen in the menu: its object holds its enemies and stands where the player
  // starts. An index the scene has no level for leaves the scene as it is.
  int lvl = p.getInt(profil::kCLvl, 0);
  if (GameObject* levele = enemiesLevels.get()) {
    Transform& t = levele->transform();
    if (lvl >= 0 && lvl < t.childCount()) {
      Transform* level = t.child(lvl);
      level->gameObject().setActive(true);
      if (GameObject* postac = postacGlowna.get())
        postac->transform().setPosition(level->position());
    }
  }

  dane::nazwaAktualnejBroni.clear();
  dane::hpWartosc = 500;

  dane::animatorGlownejPostaci = animatorGlownejPostaci;
  dane::glowneZrodloDzwieku = zrodloDzwieku;
  dane::postacGlowna = postacGlowna;
  // Enemies far from the player and out of the main camera's view steer with less detail.
  if (NavWorld* nav = findNavigation(world()))
    nav->setDetailFocus(postacGlowna.get(), [] {
      NavWorld::SeenTest seen;
      if (const Camera* c = Camera::main())
        seen = [view = c->frustum()](Vec3 centre, float radius) {
          return view.sees(WorldBox{centre, {radius, radius, radius}});
        };
      return seen;
    });
  dane::hp = hp;
  dane::monety = monety;
  dane::gameCtrl = this;
  dane::buyAmmoBtn = buyAmmoBtn;
  dane::buyText = buyAmmoTxt;
  dane::cenaAmmoText = cenaAmmoText;
  dane::ammoCount = ammoCount;
  dane::efektKrwi = efektKrwiAnim;
  dane::koniecGryAnim = koniecGry;
  dane::tabelaItemow = tabelaItemow1;
  dane::tabelaItemow2 = tabelaItemow2;
  dane::tabelaItemowDolna = tabelaItemowDolna;
  dane::maxIloscZombie = maxIloscMCSkins;
  dane::maxIloscCzolgow = maxIloscCzolgow;
  dane::maxIloscHelikopterow = maxIloscHelikopterow;
  dane::maxIloscBombowcow = maxIloscBombowcow;
  dane::maxIloscWyrzutni = maxIloscWyrzutni;
  dane::aktualnaIloscZolnierzy = 0;
  dane::aktualnaIloscZombie = 0;
  dane::aktualnaIloscPolicji = 0;
  dane::aktualnaIloscTerrorystow = 0;
  dane::aktualnaIloscCzolgow = 0;
  dane::aktualnaIloscHelikopterow = 0;
  dane::aktualnaIloscBombowcow = 0;
  dane::aktualnaIloscWyrzutni = 0;
  dane::ponizejPowierzchni = ponizejPowierchni;

  dane::monetyWartosc = profil::inicjalizujMonetyIAmunicje(p);
  if (Label* l = monety.get()) l->text = "x" + std::to_string(dane::monetyWartosc);

  przygotujInwentarz(itemy, zaladowaneItemy, tabelaItemow1.get(), tabelaItemow2.get());

  // FIRE works from the first frame: the weapon last equipped, or the pistol, is in hand. The
  // other weapon models are left to put themselves away as they start.
  dane::nazwaAktualnejBroni = bronNaStart(p);
  pokazBron(wszystkieBronieGracza.get(), dane::nazwaAktualnejBroni, ammoImg.get(), ammoSprite,
            ammoCount.get(), false);
}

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
  schedule("wylaczTabeleWyboruBroni2", 0.15f);
}

void instalujDane::wylaczTabeleWyboruBroni2() {
  if (GameObject* t = tabelaWyboruBroni.get()) t->setActive(false);
}

void instalujDane::zmienBron(int i) {
  dane::bronDoAkywacji = i;
  dane::zmieniamBron = true;
}

void instalujDane::strzelaBool(bool x) {
  dane::strzela = x;
}

void instalujDane::ustawBron(std::string bron) {
  if (znajdzBron(bron)) world().profile().setString(profil::kOstatniaBron, bron);
  dane::nazwaAktualnejBroni = bron;
  pokazBron(wszystkieBronieGracza.get(), bron, ammoImg.get(), ammoSprite, ammoCount.get());
}

void instalujDane::sprawdzCzyGraczMaWystarczajacoDuzoMonet(int cena) {
  dane::sprawdzCzyMamMonety(cena);
}

void instalujDane::amunicjeDoJakiejBroniChceKupic(std::string nazwa) {
  dane::nazwaNabojuDoKupna = std::move(nazwa);
}

void instalujDane::kupAmmo() {
  dane::kupAmmo();
}

void instalujDane::koniecGryLvl() {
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
