#include "game/weapons/strzelajZbroni.h"

#include <string_view>
#include <unordered_map>

#include "engine/media/animator.h"
#include "engine/media/particles.h"
#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/profil.h"
#include "game/core/trafienie.h"
#include "game/enemies/poziomy.h"

namespace kostka::game {

using globalData::dane;

namespace {

constexpr float kZasiegBroniRecznej = 2;  // melee weapons reach this far from the muzzle
constexpr float kKoniecPo = 0.15f;        // from a stop to the end of the fire cycle
constexpr float kCiszaPo = 0.47f;         // from a stop to silencing the game sounds

// What the fire control starts for a weapon that fires repeatedly.
struct WierszOgnia {
  std::string_view stan;    // animation state
  std::string_view metoda;  // per-shot method, called by name
  float pierwszy;           // first shot after the press
  float okres;              // then every
  bool reczna;              // melee
};

// Built on first use and shared by every firing controller.
const std::unordered_map<std::string_view, WierszOgnia>& tabelaOgnia() {
  static const std::unordered_map<std::string_view, WierszOgnia> tabela{
      {"pistolet", {"pistolet_anim", "dzwiekPistoletu", 0.07f, 0.767f, false}},
      {"shotgun", {"shotgun_anim", "dzwiekShotguna", 0.07f, 0.4f, false}},
      {"m16", {"minigun_anim", "dzwiekM16", 0.07f, 0.783f, false}},
      {"minigun", {"minigun_anim", "dzwiekMinigun", 0, 1.4f, false}},
      {"tesla", {"pistolet_anim", "dzwiekTesla", 0, 1.04f, false}},
      {"topor", {"rzut_anim", "dzwiekTopor", 0, 1.04f, true}},
      {"katana", {"rzut_anim", "dzwiekKatana", 0, 1.04f, true}},
      {"pila", {"rzut_anim", "dzwiekPila", 0, 1.04f, true}},
      {"miotacz", {"minigun_anim", "dzwiekMiotacz", 0, 0.5f, false}},
  };
  return tabela;
}

constexpr RzutBroni kRzuty[] = {
    {"noz", "Noz", 0, "bronie/noz", false, true, 1000},
    {"granat", "Granat", 1, "bronie/granat", false, false, 1000},
    {"koktajl", "Koktajl", 2, "bronie/koktajl", false, false, 1000},
    {"trucizna", "Trucizna", 3, "bronie/trucizna", false, false, 1000},
    {"c4", "C4", 4, "bronie/c4", false, false, 1000},
    {"bazooka", "Bazooka", 5, "bronie/nabojBazooki", true, true, 6000},
};

void zagraj(int numer) {
  if (instalujDane* g = dane::gameCtrl.get()) g->wlaczDzwiek(numer);
}

void ustawStrzela(bool strzela) {
  if (AnimationController* a = dane::animatorGlownejPostaci.get()) a->setBool("strzela", strzela);
}

void zagrajStan(std::string_view stan) {
  if (AnimationController* a = dane::animatorGlownejPostaci.get()) a->play(stan);
}

void ustawEtykiete(std::string tekst) {
  if (Label* l = dane::ammoCount.get()) l->text = std::move(tekst);
}

}  // namespace

// A firearm's per-shot rules.
struct strzelajZbroni::Palna {
  std::string_view amunicja;
  bool rezerwa;       // has a reserve to reload from and shows magazine/reserve
  int przeladowanie;  // rounds a reload puts in the magazine
  bool stopPrzedPrzeladowaniem;
  int dzwiek;
};

// --- The fire cycle

void strzelajZbroni::strzelaj() {
  if (juzMogeStrzelac) return;
  juzMogeStrzelac = true;

  const auto& tabela = tabelaOgnia();
  auto wiersz = tabela.find(dane::nazwaAktualnejBroni);
  if (wiersz != tabela.end()) {
    const WierszOgnia& w = wiersz->second;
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
  bool bazooka = dane::nazwaAktualnejBroni == "bazooka";
  if (bazooka) {
    zagrajStan("shotgun_anim");
  } else {
    zagrajStan("rzut_anim");
    zagraj(dzwiek::Zamach);
  }
  schedule("rzutObiektu", bazooka ? 0.3f : 0.5f);
  ustawStrzela(true);
}

void strzelajZbroni::przestanStrzelac() {
  ustawStrzela(false);
  if (dane::nazwaAktualnejBroni != "bazooka")
    if (instalujDane* g = dane::gameCtrl.get()) g->schedule("zatrzymajDzwiek", kCiszaPo);
  if (ParticleEffect* e = dane::efektBroni.get()) e->stop(true, true);
  schedule("koniecStrzelania", kKoniecPo);
}

void strzelajZbroni::koniecStrzelania() {
  if (bronReczna) {
    cancelAllScheduled();
    if (ParticleEffect* e = dane::efektBroni.get()) e->stop();
    ustawStrzela(false);
  }
  // A swing or a throw keeps the lock while its animation plays; a later stop releases it.
  AnimationController* a = dane::animatorGlownejPostaci.get();
  if (!a || a->currentState(0) != "rzut_anim") juzMogeStrzelac = false;
}

// --- Per-shot methods

void strzelajZbroni::strzalZBroniPalnej(const Palna& bron) {
  ProfileStore& p = world().profile();
  std::string nazwa(bron.amunicja);
  if (p.getInt(profil::kluczMagazynka(nazwa)) <= 0) {
    // An empty magazine never fires: reload where there is a reserve, and the player has to
    // press again.
    bool mozna = bron.rezerwa && p.getInt(profil::kluczRezerwy(nazwa)) > 0;
    if (bron.stopPrzedPrzeladowaniem) {
      przestanStrzelac();
      if (mozna) przeladujAmmo(nazwa, bron.przeladowanie);
    } else {
      if (mozna) przeladujAmmo(nazwa, bron.przeladowanie);
      przestanStrzelac();
    }
    return;
  }
  if (bron.rezerwa)
    aktualnijAmmoBroni(nazwa);
  else
    aktualnijAmmo(nazwa);
  zagraj(bron.dzwiek);
  wlaczEfektOgnia();
  strzelil();
}

void strzelajZbroni::dzwiekPistoletu() {
  strzalZBroniPalnej({"Pistolet", true, 20, false, dzwiek::Pistolet});
}
void strzelajZbroni::dzwiekShotguna() {
  strzalZBroniPalnej({"Shotgun", true, 7, false, dzwiek::Shotgun});
}
void strzelajZbroni::dzwiekM16() {
  strzalZBroniPalnej({"M16", true, 30, false, dzwiek::Karabin});
}
void strzelajZbroni::dzwiekMinigun() {
  strzalZBroniPalnej({"Minigun", true, 100, true, dzwiek::Minigun});
}
void strzelajZbroni::dzwiekTesla() {
  strzalZBroniPalnej({"Tesla", false, 0, false, dzwiek::Tesla});
}
void strzelajZbroni::dzwiekMiotacz() {
  strzalZBroniPalnej({"Miotacz", false, 0, false, dzwiek::Plomien});
}

void strzelajZbroni::dzwiekTopor() {
  zagraj(dzwiek::Zamach);
  strzelil();
}
void strzelajZbroni::dzwiekKatana() {
  zagraj(dzwiek::Zamach);
  strzelil();
}
void strzelajZbroni::dzwiekPila() {
  zagraj(dzwiek::Pila);
  strzelil();
}

void strzelajZbroni::wlaczEfektOgnia() {
  if (ParticleEffect* e = dane::efektBroni.get()) {
    e->stop();
    e->play();
  }
}

void strzelajZbroni::strzelil() {
  GameObject* punkt = pktWystrzalu.get();
  if (!punkt) return;
  Transform& t = punkt->transform();
  float zasieg = bronTrzymanaWrece ? kZasiegBroniRecznej : kUnlimited;
  auto hit = physics().rayCast(t.position(), t.forward(), zasieg);
  if (!hit || !hit->object || hit->object->tag != "przeciwnik") return;
  traf(*hit->object,
       trafienie(*hit, bronTrzymanaWrece ? RodzajTrafienia::Cios : RodzajTrafienia::Strzal));
}

Trafienie strzelajZbroni::trafienie(const RayHit& hit, RodzajTrafienia rodzaj) const {
  Trafienie t;
  t.atakujacy = &gameObject();
  t.bron = dane::nazwaAktualnejBroni;
  t.punkt = hit.point;
  t.normalna = hit.normal;
  t.rodzaj = t.bron == "miotacz" ? RodzajTrafienia::Plomien : rodzaj;
  t.obiekt = hit.object;
  return t;
}

// --- Ammunition

void strzelajZbroni::aktualnijAmmoBroni(std::string bron) {
  ProfileStore& p = world().profile();
  std::string klucz = profil::kluczMagazynka(bron);
  int zuzyte = bron == "Minigun" ? random().rangeInclusive(2, 9) : 1;
  // The minigun may go below zero; the next period finds it empty and reloads.
  int magazynek = profil::roznica(p.getInt(klucz), zuzyte);
  p.setInt(klucz, magazynek);
  ustawEtykiete(std::to_string(magazynek) + "/" +
                std::to_string(p.getInt(profil::kluczRezerwy(bron))));
}

void strzelajZbroni::aktualnijAmmo(std::string bron) {
  ProfileStore& p = world().profile();
  std::string klucz = profil::kluczMagazynka(bron);
  int ile = profil::roznica(p.getInt(klucz), 1);
  p.setInt(klucz, ile);
  ustawEtykiete(std::to_string(ile));
}

void strzelajZbroni::przeladujAmmo(std::string bron, int ileDodac) {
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

void strzelajZbroni::rzutObiektu() {
  const RzutBroni* rzut = rzutBroni(dane::nazwaAktualnejBroni);
  ProfileStore& p = world().profile();
  if (rzut && p.getInt(profil::kluczMagazynka(rzut->amunicja)) > 0) {
    bool bazooka = rzut->bron == "bazooka";
    if (bazooka) zagraj(dzwiek::Rakieta);
    GameObject* kierunek = pktUtworzeniaBroni.get();
    GameObject* skad = rzut->zWyrzutni ? pktUtworzeniaRakiety.get() : kierunek;
    const TemplateRef* szablon =
        rzut->szablon < obiektyDoRzucania.size() ? &obiektyDoRzucania[rzut->szablon] : nullptr;
    GameObject* obiekt = nullptr;
    if (skad && kierunek && szablon && !szablon->empty()) {
      Quat obrot = rzut->obrocony ? kierunek->transform().rotation() : Quat{};
      obiekt = world().instantiate(*szablon, skad->transform().position(), obrot);
    }
    utworzonaBron = obiekt;
    RButworzonejBroni = obiekt ? obiekt->component<Body>() : nullptr;
    // Nothing created (a scene without the template or the points): nothing to spend.
    if (obiekt) {
      Vec3 sila = kierunek->transform().forward() * rzut->sila;
      std::string amunicja(rzut->amunicja);
      if (!bazooka) aktualnijAmmo(amunicja);
      if (Body* rb = RButworzonejBroni.get()) rb->addForce(sila, ForceMode::Force);
      if (bazooka) aktualnijAmmo(amunicja);
    }
  }
  przestanStrzelac();
}

// --- Continuous fire against sharks

void strzelajZbroni::zacznijStrzelac() {
  startRoutine("strzelam");
}

void strzelajZbroni::przestanStrzelacZbroni() {
  stopRoutine("strzelam");
}

Routine strzelajZbroni::strzelam() {
  co_await seconds(0.05f);
  if (GameObject* punkt = pktWystrzalu.get()) {
    Transform& t = punkt->transform();
    auto hit = physics().rayCast(t.position(), t.forward());
    if (hit && hit->object && hit->object->tag == "enemy") trafRekina(*hit);
  }
  startRoutine("strzelam");
}

void strzelajZbroni::trafRekina(const RayHit& hit) {
  world().instantiate("BloodSprayEffect", hit.point, Quat{});
  // A shark's kill is scored here: its swimming character knows nothing of the campaign.
  if (traf(*hit.object, trafienie(hit, RodzajTrafienia::Strzal)) != SkutekTrafienia::Zabity) return;
  profil::nagrodaZaZabicie(world().profile(), false);
  if (poziomy* p = dane::funkcjaPoziomow.get()) p->dodajPunkt();
}

const RzutBroni* rzutBroni(std::string_view bron) {
  for (const RzutBroni& r : kRzuty)
    if (r.bron == bron) return &r;
  return nullptr;
}

KOSTKA_REGISTER(strzelajZbroni) {
  t.field("obiektyDoRzucania", &strzelajZbroni::obiektyDoRzucania);
  t.field("pktUtworzeniaBroni", &strzelajZbroni::pktUtworzeniaBroni);
  t.field("utworzonaBron", &strzelajZbroni::utworzonaBron);
  t.field("RButworzonejBroni", &strzelajZbroni::RButworzonejBroni);
  t.field("bronReczna", &strzelajZbroni::bronReczna);
  t.field("bronTrzymanaWrece", &strzelajZbroni::bronTrzymanaWrece);
  t.field("juzMogeStrzelac", &strzelajZbroni::juzMogeStrzelac);
  t.field("pktWystrzalu", &strzelajZbroni::pktWystrzalu);
  t.field("pktUtworzeniaRakiety", &strzelajZbroni::pktUtworzeniaRakiety);
  t.method("strzelaj", &strzelajZbroni::strzelaj);
  t.method("przestanStrzelac", &strzelajZbroni::przestanStrzelac);
  t.method("zacznijStrzelac", &strzelajZbroni::zacznijStrzelac);
  t.method("przestanStrzelacZbroni", &strzelajZbroni::przestanStrzelacZbroni);
  t.method("dzwiekPistoletu", &strzelajZbroni::dzwiekPistoletu);
  t.method("dzwiekShotguna", &strzelajZbroni::dzwiekShotguna);
  t.method("dzwiekM16", &strzelajZbroni::dzwiekM16);
  t.method("dzwiekMinigun", &strzelajZbroni::dzwiekMinigun);
  t.method("dzwiekTesla", &strzelajZbroni::dzwiekTesla);
  t.method("dzwiekTopor", &strzelajZbroni::dzwiekTopor);
  t.method("dzwiekKatana", &strzelajZbroni::dzwiekKatana);
  t.method("dzwiekPila", &strzelajZbroni::dzwiekPila);
  t.method("dzwiekMiotacz", &strzelajZbroni::dzwiekMiotacz);
  t.method("koniecStrzelania", &strzelajZbroni::koniecStrzelania);
  t.method("rzutObiektu", &strzelajZbroni::rzutObiektu);
  t.method("strzelam", &strzelajZbroni::strzelam);
}

}  // namespace kostka::game
