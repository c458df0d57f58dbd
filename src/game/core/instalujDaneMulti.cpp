/*
 * Runs one networked character's display, weapon and shop. started() loads the coins and the
 * inventory for every copy, but equips a weapon just for the copy its own player controls. From
 * then on the owner changes weapon through ustawBron, whose stored name is what gets replicated,
 * and the other copies receive it through odebranoBron. The shop's price and ammunition name are
 * kept in this component and not in dane, so characters in one world do not overwrite each other's
 * choice.
 */
#include "game/core/instalujDaneMulti.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/media/animator.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/dane.h"
#include "game/core/profil.h"
#include "game/core/sklep.h"
#include "game/core/tabeleItemow.h"

namespace kostka::game {

using globalData::dane;

void instalujDaneMulti::started() {
  // Every copy of a character runs this; the level, HP and the scene pointers of the global
  // state belong to single player.
  ProfileStore& p = world().profile();
  // All copies in a world write this same shared total, each from the same profile, while the
  // label below belongs to the copy's own display.
  dane::of(world()).monetyWartosc = profil::inicjalizujMonetyIAmunicje(p);
  if (Label* l = monety.get()) l->text = "x" + std::to_string(dane::of(world()).monetyWartosc);

  // Comes before the weapon is equipped, as in single player, and is done for remote copies too.
  przygotujInwentarz(world(), itemy, zaladowaneItemy, tabelaItemow1.get(), tabelaItemow2.get());
  // The player's own copy holds its starting weapon from the first frame, with its model and
  // magazine on the display; the other copies learn theirs from the stream.
  if (NetworkView* v = Network::viewOf(gameObject()); v && v->isMine())
    ustawBron(nazwaWybranejBroni);
}

// Plays through this character's own audio source, so the sound belongs to the copy it was called
// on.
void instalujDaneMulti::wlaczDzwiek(int cyfra) {
  dzwiek::zagraj(zrodloDzwieku.get(), wszystkieDzwieki, cyfra);
}

void instalujDaneMulti::zatrzymajDzwiek() {
  if (AudioSource* zrodlo = zrodloDzwieku.get()) zrodlo->stop();
}

void instalujDaneMulti::wylaczTabeleWyboruBroni() {
  // Leaves the panel up for 0.15 seconds more; the name must match the registered method.
  schedule("wylaczTabeleWyboruBroni2", 0.15f);
}

void instalujDaneMulti::wylaczTabeleWyboruBroni2() {
  if (GameObject* t = tabelaWyboruBroni.get()) t->setActive(false);
  // The chat comes back in the same step that hides the panel, so the two do not overlap on the
  // display.
  if (GameObject* c = chat.get()) c->setActive(true);
}

// The owner's path. The name is stored because bronDoWyslania sends that field to the other
// clients; then the model, icon and magazine count are shown. Unlike the single-player version, it
// writes neither the profile nor dane.
void instalujDaneMulti::ustawBron(std::string bron) {
  nazwaWybranejBroni = bron;
  pokazBron(world(), wszystkieBronieGracza.get(), bron, ammoImg.get(), ammoSprite, ammoCount.get());
}

// The receiving path. It swaps the model alone and leaves the ammunition icon and count untouched,
// since those describe the magazine of the player at this machine. Calling ustawBron here instead
// would update that display for somebody else's weapon.
void instalujDaneMulti::odebranoBron(const std::string& bron) {
  nazwaWybranejBroni = bron;
  pokazTylkoObiektBroni(wszystkieBronieGracza.get(), bron);
}

void instalujDaneMulti::sprawdzCzyGraczMaWystarczajacoDuzoMonet(int cena) {
  // Remembered for kupAmmo and odejmnijMonety, which read the price from this component. The
  // ammunition name set below works the same way, so both choices must precede a purchase.
  ilePotrzebujeMonetDoKupna = cena;
  sklep::sprawdzCene(world(), widokSklepu(), cena);
}

void instalujDaneMulti::amunicjeDoJakiejBroniChceKupic(std::string nazwa) {
  nazwaNabojuDoKupna = std::move(nazwa);
}

// As in single player, on this controller's own display and price.
void instalujDaneMulti::kupAmmo() {
  sklep::kup(world(), widokSklepu(), nazwaNabojuDoKupna, ilePotrzebujeMonetDoKupna,
             [this](const std::string& bron) { ustawBron(bron); });
}

// Pays the remembered price without choosing or equipping a weapon; kupAmmo does not go through
// it.
void instalujDaneMulti::odejmnijMonety() {
  sklep::zaplac(world(), widokSklepu(), ilePotrzebujeMonetDoKupna);
}

// Built for each call from this character's own widgets, in the order price, button, caption,
// balance. The caption is buyText and not the similarly named buyAmmoTxt; both are labels, so
// mixing them up would compile.
sklep::Widok instalujDaneMulti::widokSklepu() const {
  return {cenaAmmoText.get(), buyAmmoBtn.get(), buyText.get(), monety.get()};
}

void instalujDaneMulti::koniecGryLvl() {
  // The scene changes two seconds after the call, again through a method found by name.
  schedule("resetujLvl", 2.0f);
}

void instalujDaneMulti::resetujLvl() {
  // A match ends in the "stats" scene, where single player returns to "Menu".
  world().loadScene("stats");
}

KOSTKA_REGISTER(instalujDaneMulti) {
  t.field("zrodloDzwieku", &instalujDaneMulti::zrodloDzwieku);
  t.field("wszystkieDzwieki", &instalujDaneMulti::wszystkieDzwieki);
  t.field("tabelaWyboruBroni", &instalujDaneMulti::tabelaWyboruBroni);
  t.field("tabelaSklepu", &instalujDaneMulti::tabelaSklepu);
  t.field("wszystkieBronieGracza", &instalujDaneMulti::wszystkieBronieGracza);
  t.field("animatorGlownejPostaci", &instalujDaneMulti::animatorGlownejPostaci);
  t.field("postacGlowna", &instalujDaneMulti::postacGlowna);
  t.field("hp", &instalujDaneMulti::hp);
  t.field("monety", &instalujDaneMulti::monety);
  t.field("buyAmmoBtn", &instalujDaneMulti::buyAmmoBtn);
  t.field("buyAmmoTxt", &instalujDaneMulti::buyAmmoTxt);
  t.field("cenaAmmoText", &instalujDaneMulti::cenaAmmoText);
  t.field("ammoCount", &instalujDaneMulti::ammoCount);
  t.field("ammoImg", &instalujDaneMulti::ammoImg);
  t.field("ammoSprite", &instalujDaneMulti::ammoSprite);
  t.field("efektKrwiAnim", &instalujDaneMulti::efektKrwiAnim);
  t.field("koniecGry", &instalujDaneMulti::koniecGry);
  t.field("tabelaItemow1", &instalujDaneMulti::tabelaItemow1);
  t.field("tabelaItemow2", &instalujDaneMulti::tabelaItemow2);
  t.field("tabelaItemow3", &instalujDaneMulti::tabelaItemow3);
  t.field("tabelaItemowDolna", &instalujDaneMulti::tabelaItemowDolna);
  t.field("itemy", &instalujDaneMulti::itemy);
  t.field("maxIloscMCSkins", &instalujDaneMulti::maxIloscMCSkins);
  t.field("maxIloscCzolgow", &instalujDaneMulti::maxIloscCzolgow);
  t.field("maxIloscHelikopterow", &instalujDaneMulti::maxIloscHelikopterow);
  t.field("maxIloscBombowcow", &instalujDaneMulti::maxIloscBombowcow);
  t.field("maxIloscWyrzutni", &instalujDaneMulti::maxIloscWyrzutni);
  t.field("liczbaPkt", &instalujDaneMulti::liczbaPkt);
  t.field("ponizejPowierchni", &instalujDaneMulti::ponizejPowierchni);
  // The value this field has before started() is the starting weapon; later it holds the weapon in
  // hand.
  t.field("nazwaWybranejBroni", &instalujDaneMulti::nazwaWybranejBroni);
  t.field("chat", &instalujDaneMulti::chat);
  t.field("buyText", &instalujDaneMulti::buyText);
  t.field("nazwaNabojuDoKupna", &instalujDaneMulti::nazwaNabojuDoKupna);
  t.field("ilePotrzebujeMonetDoKupna", &instalujDaneMulti::ilePotrzebujeMonetDoKupna);
  t.field("zaladowaneItemy", &instalujDaneMulti::zaladowaneItemy);
  // wylaczTabeleWyboruBroni2 and resetujLvl must stay in this list for the scheduled calls to find
  // them. odebranoBron and odejmnijMonety are not registered, so they are reached from C++ alone.
  t.method("wlaczDzwiek", &instalujDaneMulti::wlaczDzwiek);
  t.method("zatrzymajDzwiek", &instalujDaneMulti::zatrzymajDzwiek);
  t.method("wylaczTabeleWyboruBroni", &instalujDaneMulti::wylaczTabeleWyboruBroni);
  t.method("wylaczTabeleWyboruBroni2", &instalujDaneMulti::wylaczTabeleWyboruBroni2);
  t.method("ustawBron", &instalujDaneMulti::ustawBron);
  t.method("sprawdzCzyGraczMaWystarczajacoDuzoMonet",
           &instalujDaneMulti::sprawdzCzyGraczMaWystarczajacoDuzoMonet);
  t.method("amunicjeDoJakiejBroniChceKupic", &instalujDaneMulti::amunicjeDoJakiejBroniChceKupic);
  t.method("kupAmmo", &instalujDaneMulti::kupAmmo);
  t.method("koniecGryLvl", &instalujDaneMulti::koniecGryLvl);
  t.method("resetujLvl", &instalujDaneMulti::resetujLvl);
}

}  // namespace kostka::game
