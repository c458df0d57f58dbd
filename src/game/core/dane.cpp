/*
 * Holds the rules that change a world's shared game state and mirror the result on the display.
 * Hits and coins go through hpGracza and kolekcjaMonet, which update the number first and then the
 * label. The shop works in two steps: sprawdzCzyMamMonety remembers the price, and kupAmmo or
 * odejmnijMonety later use it with the view that widokSklepu builds. Scene objects are reached
 * through references that are tested before use, so a rule still does its arithmetic when a label
 * or animator is absent.
 */
#include "game/core/dane.h"

#include "engine/globals.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/media/particles.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/instalujDane.h"
#include "game/core/postacGracza.h"
#include "game/core/profil.h"
#include "game/core/sklep.h"

namespace kostka::game::globalData {

dane::dane(World& swiat) : swiat_(swiat) {}

dane::~dane() = default;

dane& dane::of(World& swiat) {
  return swiat.standIn<dane>();
}

namespace {

// An empty reference is skipped, so callers need not know whether the current scene has this
// label.
void ustawTekst(const Ref<Label>& label, std::string tekst) {
  if (Label* l = label.get()) l->text = std::move(tekst);
}

}  // namespace

void dane::hpGracza(int wartosc) {
  // The total is stored before anything is shown, because both the branch below and graczNieZyje
  // judge the player by it.
  hpWartosc = profil::suma(hpWartosc, wartosc);
  if (AnimationController* a = efektKrwi.get()) a->play("efektKrwiGraczaAnim", true);
  // With 500 HP, a hit of -30 leaves 470: the pain sound plays, the label reads "470 HP" and the
  // method ends here. A total of exactly 0 already counts as death.
  if (hpWartosc > 0) {
    if (instalujDane* c = gameCtrl.get()) c->wlaczDzwiek(dzwiek::Bol);
    ustawTekst(hp, std::to_string(hpWartosc) + " HP");
    return;
  }
  // Death. Every further hit runs this again; the first one's return to the menu stands.
  if (GameObject* postac = postacGlowna.get())
    if (PostacGracza* p = postac->component<PostacGracza>()) p->zatrzymajPoSmierci();
  // The text is fixed because the stored total may be negative: 20 HP and a hit of -50 end at -30,
  // which the player should not see.
  ustawTekst(hp, "0 HP");
  if (AnimationController* a = animatorGlownejPostaci.get()) a->play("die_anim", true);
  if (AnimationController* a = koniecGryAnim.get()) a->play("sciemniaObraz", true);
  // The controller does not leave at once; it schedules the scene change, so the death animation
  // and the darkening started above have time to run.
  if (instalujDane* c = gameCtrl.get()) c->koniecGryLvl();
}

bool dane::graczNieZyje() const {
  // HP alone is not enough: it is 0 in a new world until the controller's started() sets it to
  // 500. Requiring the controller as well keeps a world without a running single-player game from
  // reporting a dead player.
  return gameCtrl.get() && hpWartosc <= 0;
}

void dane::kolekcjaMonet(int wartosc) {
  // The running total lives here and is written to the profile with every pick-up, so the coins
  // outlast the scene. Picking up 5 with 20 in hand shows "x25" and stores 25.
  monetyWartosc = profil::suma(monetyWartosc, wartosc);
  ustawTekst(monety, "x" + std::to_string(monetyWartosc));
  swiat_.profile().setInt(profil::kMonety, monetyWartosc);
}

namespace {

// Gathers the shop's widgets afresh for each call, since the references are pointed at new objects
// when a scene starts. The values are positional and three of them are labels, so a swapped pair
// would compile and write to the wrong text.
sklep::Widok widokSklepu(const dane& d) {
  return {d.cenaAmmoText.get(), d.buyAmmoBtn.get(), d.buyText.get(), d.monety.get()};
}

}  // namespace

void dane::sprawdzCzyMamMonety(int cena) {
  // Kept because kupAmmo and odejmnijMonety take no price of their own; the last price checked is
  // the one they use.
  ilePotrzebujeMonetDoKupna = cena;
  sklep::sprawdzCene(swiat_, widokSklepu(*this), cena);
}

void dane::kupAmmo() {
  // Needs two earlier choices: the ammunition name set through the controller and the price from
  // sprawdzCzyMamMonety. The callback lets the shop equip a weapon without knowing the controller,
  // and does nothing if there is no controller.
  sklep::kup(swiat_, widokSklepu(*this), nazwaNabojuDoKupna, ilePotrzebujeMonetDoKupna,
             [this](const std::string& bron) {
               if (instalujDane* c = gameCtrl.get()) c->ustawBron(bron);
             });
}

void dane::odejmnijMonety() {
  sklep::zaplac(swiat_, widokSklepu(*this), ilePotrzebujeMonetDoKupna);
}

// Tools (the scenario runner) read and call the state of the world they run by these names. The
// level goal counter and the inventory register funkcjaPoziomow and ldi beside their own types.
KOSTKA_REGISTER_GLOBAL(dane) {
  // The strings are the names outside callers look up, so renaming a member here does not rename
  // it for them.
  t.field("glowneZrodloDzwieku", &dane::glowneZrodloDzwieku);
  t.field("wszystkieDzwieki", &dane::wszystkieDzwieki);
  t.field("nazwaAktualnejBroni", &dane::nazwaAktualnejBroni);
  t.field("animatorGlownejPostaci", &dane::animatorGlownejPostaci);
  t.field("gameCtrl", &dane::gameCtrl);
  t.field("efektBroni", &dane::efektBroni);
  t.field("postacGlowna", &dane::postacGlowna);
  t.field("hpWartosc", &dane::hpWartosc);
  t.field("monetyWartosc", &dane::monetyWartosc);
  t.field("hp", &dane::hp);
  t.field("monety", &dane::monety);
  t.field("efektKrwi", &dane::efektKrwi);
  t.field("koniecGryAnim", &dane::koniecGryAnim);
  t.field("buyAmmoBtn", &dane::buyAmmoBtn);
  t.field("buyText", &dane::buyText);
  t.field("cenaAmmoText", &dane::cenaAmmoText);
  t.field("ammoCount", &dane::ammoCount);
  t.field("ilePotrzebujeMonetDoKupna", &dane::ilePotrzebujeMonetDoKupna);
  t.field("nazwaNabojuDoKupna", &dane::nazwaNabojuDoKupna);
  t.field("maxIloscZolnierzy", &dane::maxIloscZolnierzy);
  t.field("maxIloscZombie", &dane::maxIloscZombie);
  t.field("maxIloscPolicji", &dane::maxIloscPolicji);
  t.field("maxIloscTerrorystow", &dane::maxIloscTerrorystow);
  t.field("maxIloscCzolgow", &dane::maxIloscCzolgow);
  t.field("maxIloscHelikopterow", &dane::maxIloscHelikopterow);
  t.field("maxIloscBombowcow", &dane::maxIloscBombowcow);
  t.field("maxIloscWyrzutni", &dane::maxIloscWyrzutni);
  t.field("aktualnaIloscZolnierzy", &dane::aktualnaIloscZolnierzy);
  t.field("aktualnaIloscZombie", &dane::aktualnaIloscZombie);
  t.field("aktualnaIloscPolicji", &dane::aktualnaIloscPolicji);
  t.field("aktualnaIloscTerrorystow", &dane::aktualnaIloscTerrorystow);
  t.field("aktualnaIloscCzolgow", &dane::aktualnaIloscCzolgow);
  t.field("aktualnaIloscHelikopterow", &dane::aktualnaIloscHelikopterow);
  t.field("aktualnaIloscBombowcow", &dane::aktualnaIloscBombowcow);
  t.field("aktualnaIloscWyrzutni", &dane::aktualnaIloscWyrzutni);
  t.field("liczbaPunktow", &dane::liczbaPunktow);
  t.field("przeciaganyObiekt", &dane::przeciaganyObiekt);
  t.field("moznaPrzeciagac", &dane::moznaPrzeciagac);
  t.field("tabelaItemow", &dane::tabelaItemow);
  t.field("tabelaItemow2", &dane::tabelaItemow2);
  t.field("tabelaItemowDolna", &dane::tabelaItemowDolna);
  t.field("ponizejPowierzchni", &dane::ponizejPowierzchni);
  t.field("stworzonyItem", &dane::stworzonyItem);
  t.field("obrotItemu", &dane::obrotItemu);
  t.field("strzela", &dane::strzela);
  t.field("zmieniamBron", &dane::zmieniamBron);
  t.field("bronDoAkywacji", &dane::bronDoAkywacji);
  // Calls by name run the same code as direct ones, with the same effects on the labels, the
  // profile and the controller.
  t.method("hpGracza", &dane::hpGracza);
  t.method("kolekcjaMonet", &dane::kolekcjaMonet);
  t.method("sprawdzCzyMamMonety", &dane::sprawdzCzyMamMonety);
  t.method("kupAmmo", &dane::kupAmmo);
  t.method("odejmnijMonety", &dane::odejmnijMonety);
}

}  // namespace kostka::game::globalData
