/*
 * Runs the fire cycle of the equipped weapon. strzelaj takes the lock juzMogeStrzelac, then
 * schedules either the weapon's repeating shot method or a single throw. Shots and throws spend
 * ammunition kept in the profile and refresh the label. przestanStrzelac only schedules the end;
 * koniecStrzelania cancels the repeating shots and releases the lock, so a new cycle depends on it
 * having run.
 */
#include "game/weapons/cyklOgnia.h"

#include "engine/media/animator.h"
#include "engine/media/particles.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game {

using globalData::dane;

namespace {

constexpr float kZasiegBroniRecznej = 2;  // melee weapons reach this far from the muzzle
constexpr float kKoniecPo = 0.15f;        // from a stop to the end of the fire cycle
constexpr float kCiszaPo = 0.47f;         // from a stop to silencing the game sounds

// rzutBroni hands out pointers into this table, which lasts as long as the program, so they stay
// valid.
constexpr RzutBroni kRzuty[] = {
    {"noz", "Noz", 0, "bronie/noz", false, true, 1000},
    {"granat", "Granat", 1, "bronie/granat", false, false, 1000},
    {"koktajl", "Koktajl", 2, "bronie/koktajl", false, false, 1000},
    {"trucizna", "Trucizna", 3, "bronie/trucizna", false, false, 1000},
    {"c4", "C4", 4, "bronie/c4", false, false, 1000},
    {"bazooka", "Bazooka", 5, "bronie/nabojBazooki", true, true, 6000},
};

}  // namespace

void cyklOgnia::ustawStrzela(bool strzela) {
  if (AnimationController* a = animator()) a->setBool("strzela", strzela);
}

void cyklOgnia::zagrajStan(std::string_view stan) {
  if (AnimationController* a = animator()) a->play(stan);
}

void cyklOgnia::ustawEtykiete(std::string tekst) {
  if (Label* l = etykietaAmunicji()) l->text = std::move(tekst);
}

// --- The fire cycle

void cyklOgnia::strzelaj() {
  // The lock is up while a cycle runs, so a further press during it changes nothing.
  if (juzMogeStrzelac) return;
  juzMogeStrzelac = true;
  // The end of a cycle stopped a moment ago would stop this one after its first shot.
  cancelScheduled("koniecStrzelania");

  const std::string bron = wybranaBron();
  const Bron* wiersz = znajdzBron(bron);
  if (wiersz && !wiersz->ogien.metoda.empty()) {
    const OgienBroni& w = wiersz->ogien;
    // Marks a repeating cycle; koniecStrzelania reads it to know that there are scheduled shots to
    // cancel.
    bronReczna = true;
    bronTrzymanaWrece = w.reczna;
    zagrajStan(w.stan);
    scheduleRepeating(w.metoda, w.pierwszy, w.okres);
    ustawStrzela(true);
    return;
  }

  // A throw, the bare hand or nothing equipped: one throw, which ends the cycle itself.
  bronReczna = false;
  bronTrzymanaWrece = false;
  bool bazooka = bron == "bazooka";
  if (bazooka) {
    zagrajStan("shotgun_anim");
  } else {
    zagrajStan("rzut_anim");
    zagraj(dzwiek::Zamach);
  }
  rzutZaczety(bazooka);
  // The delay gives the animation time to play before the object leaves. rzutObiektu looks the
  // weapon up again when it runs, so it acts on what is equipped then.
  schedule("rzutObiektu", bazooka ? 0.3f : 0.5f);
  ustawStrzela(true);
}

void cyklOgnia::przestanStrzelac() {
  ustawStrzela(false);
  if (wybranaBron() != "bazooka") zatrzymajDzwiekPo(kCiszaPo);
  if (ParticleEffect* e = dane::of(world()).efektBroni.get()) e->stop(true, true);
  schedule("koniecStrzelania", kKoniecPo);
  ogienZatrzymany();
}

void cyklOgnia::koniecStrzelania() {
  if (bronReczna) {
    cancelAllScheduled();
    if (ParticleEffect* e = dane::of(world()).efektBroni.get()) e->stop();
    ustawStrzela(false);
  }
  // A swing or a throw keeps the lock while its animation plays; a later stop releases it.
  AnimationController* a = animator();
  // The state is tested when the cycle ends, not when it began; without an animator there is no
  // throw animation to wait for and the lock opens at once.
  if (!a || a->currentState(0) != "rzut_anim") juzMogeStrzelac = false;
}

// --- Per-shot methods

void cyklOgnia::strzalZBroniPalnej(std::string_view nazwaBroni) {
  // Does a whole shot for a firearm: checks the magazine, spends ammunition, then plays the sound
  // and the effect. A name missing from the weapon table does nothing.
  const Bron* wiersz = znajdzBron(nazwaBroni);
  if (!wiersz) return;
  const Bron& bron = *wiersz;
  ProfileStore& p = world().profile();
  std::string nazwa(bron.nazwaAmunicji);
  // Tested with <= because a minigun shot spends several rounds at once and need not end exactly
  // on zero.
  if (p.getInt(profil::kluczMagazynka(nazwa)) <= 0) {
    // An empty magazine never fires: reload where there is a reserve, and the player has to
    // press again.
    bool mozna = bron.maRezerwe() && p.getInt(profil::kluczRezerwy(nazwa)) > 0;
    // The weapon's row decides whether the stop comes before or after the reload; in both cases
    // the cycle ends.
    if (bron.stopPrzedPrzeladowaniem) {
      przestanStrzelac();
      if (mozna) przeladujAmmo(nazwa, bron.magazynek);
    } else {
      if (mozna) przeladujAmmo(nazwa, bron.magazynek);
      przestanStrzelac();
    }
    return;
  }
  // Weapons with a reserve show "magazine/reserve" on the label, the others just the one count.
  if (bron.maRezerwe())
    aktualnijAmmoBroni(nazwa);
  else
    aktualnijAmmo(nazwa);
  zagraj(bron.dzwiek);
  wlaczEfektOgnia();
  strzelil();
}

// The scheduler is given a method name and times but no arguments, so each firearm needs its own
// method to supply the weapon name.
void cyklOgnia::dzwiekPistoletu() {
  strzalZBroniPalnej("pistolet");
}
void cyklOgnia::dzwiekShotguna() {
  strzalZBroniPalnej("shotgun");
}
void cyklOgnia::dzwiekM16() {
  strzalZBroniPalnej("m16");
}
void cyklOgnia::dzwiekMinigun() {
  strzalZBroniPalnej("minigun");
}
void cyklOgnia::dzwiekTesla() {
  strzalZBroniPalnej("tesla");
}
void cyklOgnia::dzwiekMiotacz() {
  strzalZBroniPalnej("miotacz");
}

// The hand weapons use no ammunition and no muzzle effect, so they go straight from the sound to
// strzelil.
void cyklOgnia::dzwiekTopor() {
  zagraj(dzwiek::Zamach);
  strzelil();
}
void cyklOgnia::dzwiekKatana() {
  zagraj(dzwiek::Zamach);
  strzelil();
}
void cyklOgnia::dzwiekPila() {
  zagraj(dzwiek::Pila);
  strzelil();
}

// Stopped before it is played, so that a quick next shot starts the effect anew.
void cyklOgnia::wlaczEfektOgnia() {
  if (ParticleEffect* e = dane::of(world()).efektBroni.get()) {
    e->stop();
    e->play();
  }
}

// A missing muzzle point gives the same empty result as a miss. The reach follows
// bronTrzymanaWrece, set by strzelaj: 2 units for a weapon held in the hand, otherwise unlimited.
std::optional<RayHit> cyklOgnia::promien(Triggers triggers) const {
  GameObject* punkt = pktWystrzalu.get();
  if (!punkt) return std::nullopt;
  Transform& t = punkt->transform();
  float zasieg = bronTrzymanaWrece ? kZasiegBroniRecznej : kUnlimited;
  return physics(world()).rayCast(t.position(), t.forward(), zasieg, LayerMask::defaults(),
                                  triggers);
}

Trafienie cyklOgnia::trafienie(const RayHit& hit, RodzajTrafienia rodzaj) const {
  Trafienie t;
  t.atakujacy = &gameObject();
  t.bron = wybranaBron();
  t.punkt = hit.point;
  t.normalna = hit.normal;
  // The flamethrower overrides the kind passed in, so its hits count as flame whichever kind the
  // caller asked for.
  t.rodzaj = t.bron == "miotacz" ? RodzajTrafienia::Plomien : rodzaj;
  t.obiekt = hit.object;
  return t;
}

// --- Ammunition

void cyklOgnia::aktualnijAmmoBroni(std::string bron) {
  ProfileStore& p = world().profile();
  std::string klucz = profil::kluczMagazynka(bron);
  // The argument is the ammunition name, hence the capital letter. A minigun call costs 2 to 9
  // rounds, any other 1.
  int zuzyte = bron == "Minigun" ? world().random().rangeInclusive(2, 9) : 1;
  // The minigun may go below zero; the next period finds it empty and reloads.
  int magazynek = profil::roznica(p.getInt(klucz), zuzyte);
  p.setInt(klucz, magazynek);
  ustawEtykiete(std::to_string(magazynek) + "/" +
                std::to_string(p.getInt(profil::kluczRezerwy(bron))));
}

void cyklOgnia::aktualnijAmmo(std::string bron) {
  ProfileStore& p = world().profile();
  std::string klucz = profil::kluczMagazynka(bron);
  int ile = profil::roznica(p.getInt(klucz), 1);
  p.setInt(klucz, ile);
  ustawEtykiete(std::to_string(ile));
}

// Does not ask whether there is a reserve: strzalZBroniPalnej checks that before calling.
void cyklOgnia::przeladujAmmo(std::string bron, int ileDodac) {
  ProfileStore& p = world().profile();
  zagraj(dzwiek::Przeladowanie);
  std::string rezerwa = profil::kluczRezerwy(bron);
  int zostaje = profil::roznica(p.getInt(rezerwa), ileDodac);
  p.setInt(rezerwa, zostaje);
  // The magazine is filled to the reload size, not topped up.
  p.setInt(profil::kluczMagazynka(bron), ileDodac);
  ustawEtykiete(std::to_string(ileDodac) + "/" + std::to_string(zostaje));
}

// --- Throws

void cyklOgnia::rzutObiektu() {
  const RzutBroni* rzut = rzutBroni(wybranaBron());
  ProfileStore& p = world().profile();
  // The bare hand has no row and an empty magazine throws nothing; both go straight to the stop at
  // the end.
  if (rzut && p.getInt(profil::kluczMagazynka(rzut->amunicja)) > 0) {
    bool bazooka = rzut->bron == "bazooka";
    if (bazooka) zagraj(dzwiek::Rakieta);
    GameObject* kierunek = pktUtworzeniaBroni.get();
    // A launcher takes its starting position from the rocket point, but the rotation and the push
    // still come from the weapon point, so both must exist.
    GameObject* skad = rzut->zWyrzutni ? pktUtworzeniaRakiety.get() : kierunek;
    GameObject* obiekt = nullptr;
    if (skad && kierunek) {
      Quat obrot = rzut->obrocony ? kierunek->transform().rotation() : Quat{};
      obiekt = stworzRzucany(*rzut, skad->transform().position(), obrot);
    }
    // Set even when nothing was created, so that neither reference still points at the previous
    // throw.
    utworzonaBron = obiekt;
    RButworzonejBroni = obiekt ? obiekt->component<Body>() : nullptr;
    // Nothing created (a scene without the template or the points): nothing to spend.
    if (obiekt) {
      Vec3 sila = kierunek->transform().forward() * rzut->sila;
      std::string amunicja(rzut->amunicja);
      // Other throws are spent and passed to poRzucie before the push, the bazooka's rocket after
      // it.
      if (!bazooka) {
        aktualnijAmmo(amunicja);
        poRzucie(*obiekt, *rzut);
      }
      if (Body* rb = RButworzonejBroni.get()) rb->addForce(sila, ForceMode::Force);
      if (bazooka) {
        aktualnijAmmo(amunicja);
        poRzucie(*obiekt, *rzut);
      }
    }
  }
  // Reached with or without a throw, so an empty hand or magazine still ends the cycle.
  przestanStrzelac();
}

// Null means the weapon is not one that is thrown or launched, which rzutObiektu relies on.
const RzutBroni* rzutBroni(std::string_view bron) {
  for (const RzutBroni& r : kRzuty)
    if (r.bron == bron) return &r;
  return nullptr;
}

}  // namespace kostka::game
