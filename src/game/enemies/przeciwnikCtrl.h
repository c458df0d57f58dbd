#pragma once
// An armed enemy of the campaign: a person (soldier, zombie, police, terrorist, creature) or a
// machine (tank, helicopter, rocket launcher, bomber). It shows its weapon, notices the player
// through a trigger sphere, chases or turns to face the player, fires on a schedule, takes
// the player's hits, dies with the kill award paid, and finally removes itself, lowering the
// unit counters of the game state and of the spawner that made it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/value.h"
#include "game/core/trafienie.h"
#include "game/weapons/tabelaBroni.h"

namespace kostka {
class AnimationController;
class AudioSource;
class Renderer;
class SphereCollider;
class Collider;
class Body;
class ParticleEffect;
class NavAgent;
}  // namespace kostka

namespace kostka::game {

class spawnPoint;

// What the enemy is; every non-zero kind is a machine.
enum class rodzajPrzeciwnika { Czlowiekiem, CzolgiemLubHelikopterem, WyrzutniaRakiet, Bombowcem };
// A person's hand weapon.
enum class bronPrzecwinika {
  Pistolet,
  Shotgun,
  M16,
  Luk,
  MieczSzeroki,
  Kusza,
  MieczWaski,
  Tasak,
  Kosa,
  NozDuzy,
  BronSredniowiecznaA,
  BronSredniowiecznaB,
};
enum class zachowniePrzeciwnika {
  StojeIStrzelam,
  BiegneDoGracza,
  BiegneDoGraczaIStrzelam,
  BiegneDoGraczaIStrzelamBezPrzerwy,
  StojeIRzucamPrzedmiotami,
  Neutralny,
  Pasywny,
  Tchorz,
};
enum class rodzajRzucanejBroni { Granat, Koktajl, C4, Topor };

// How a person with a given weapon model fires: the animation state played when a schedule
// starts (empty for none), the first shot and the period. A strike (melee and thrown-weapon
// models) also lands once right after the start.
struct HarmonogramOgnia {
  std::string_view animacja;
  float pierwszy = 0;
  float okres = 0;
  bool cios = false;
};
// By the name of the weapon model; an empty name means no weapon.
HarmonogramOgnia harmonogramOgnia(std::string_view modelBroni);

class przeciwnikCtrl : public Component, public Trafialny {
 public:
  rodzajPrzeciwnika kimJestem = rodzajPrzeciwnika::Czlowiekiem;
  bronPrzecwinika mojaBron = bronPrzecwinika::Pistolet;
  rodzajRzucanejBroni mojaBronRzucana = rodzajRzucanejBroni::Granat;
  float silaRzucaniaPrzedmiotem = 500;
  zachowniePrzeciwnika mojeZachownie = zachowniePrzeciwnika::StojeIStrzelam;
  float szybkoscObrotu = 1;
  int mojeZdrowie = 100;
  bool mamTarcze = false;
  bool niszczeKlocki = false;
  // Damage taken from each of the player's weapons (defaults from the weapon table).
  int pistolet = obrazeniaWroga("pistolet");
  int shotgun = obrazeniaWroga("shotgun");
  int m16 = obrazeniaWroga("m16");
  int minigun = obrazeniaWroga("minigun");
  int tesla = obrazeniaWroga("tesla");
  int bazooka = obrazeniaWroga("bazooka");
  int c4 = obrazeniaWroga("c4");
  int granat = obrazeniaWroga("granat");
  int katana = obrazeniaWroga("katana");
  int koktajl = obrazeniaWroga("koktajl");
  int miotaczInt = obrazeniaWroga("miotacz");
  int pila = obrazeniaWroga("pila");
  int topor = obrazeniaWroga("topor");
  int trucizna = obrazeniaWroga("trucizna");
  int noz = obrazeniaWroga("noz");

  Ref<AnimationController> mojAnimator;
  Ref<GameObject> mojeBronie;                  // its children are the weapon models
  std::vector<TemplateRef> mojeRzucaneBronie;  // grenade, cocktail, C4, axe, arrow or bolt
  Ref<AudioSource> mojeAudio;
  Ref<GameObject> mojPunktWystrzalu;  // muzzle: rays, rockets and throws start here
  Ref<GameObject> mojPunktWyrzutu;    // arrows start here; throws fly along its forward axis
  TemplateRef efektKrwi;
  TemplateRef efektPodpalenia;
  TemplateRef efektTrucizny;
  Ref<Renderer> mr;  // tells whether a dead person is still on screen
  Ref<NavAgent> nma;
  Ref<SphereCollider> sphere;  // notices the player
  TemplateRef rakieta;
  Ref<Body> rb;
  TemplateRef zloteKlocki;  // reward dropped at death
  Ref<GameObject> tarcza;
  Ref<spawnPoint> sp;

  void started() override;
  void frame(float dt) override;
  void triggerEntered(Collider& other) override;
  void triggerLeft(Collider& other) override;

  // Every hit arrives here; the damage comes from the weapon named in the record.
  SkutekTrafienia trafiony(const Trafienie& t) override;
  int obrazeniaOd(const Bron& bron) const;
  // Entries by name: a hit by the player's current weapon, by ray or by a thrown weapon.
  void dostalZBroni(Vec3 hitPoint, bool opoznijEfektKrwi, bool miotacz,
                    Ref<GameObject> trafionaPostac);
  void dostalZBroniRzucanej();

  // Scheduled by name.
  void strzelajWGracza();
  void rzucWGraczaPrzedmiotem();
  void efektKrwiPostaci();
  void dezorientuj();
  void zniszcz();
  void resetujRb();

  bool czlowiek() const { return kimJestem == rodzajPrzeciwnika::Czlowiekiem; }
  bool martwy() const { return nieZyje_; }

  // Working state, registered so that tools can read it.
  int wartoscDoOdjeciaHp = 0;  // pending damage
  bool gjwo = false;           // engaged
  Ref<GameObject> bron;        // the active weapon model
  Ref<GameObject> proxyEfekt;  // the last effect attached to the enemy
  Ref<ParticleEffect> bronEfekt;
  Vec3 punktTrafienia;
  Vec3 mojaPierwotnaPozycja;  // home
  bool stojePrzyGraczu = false;

 private:
  void trafionyPromieniem(const Trafienie& t);
  void trafionyRzutem(const Trafienie& t);
  void strzelamWGracza();
  void patrzNaGraczIStrzelaj(float dt);
  void stworzRakiete(float silaWystrzalu);
  void zdrowie();
  void dodajFizyke();
  void dzwiekBolu();
  void zagraj(int numerDzwieku);
  void animacja(std::string_view stan, bool odPoczatku);
  void ustawBool(std::string_view nazwa, bool v);
  bool stanWarstwy0(std::string_view stan) const;
  void zatrzymajEfektBroni();
  Collider* mojCollider() const;
  // Marks an object created by this enemy as its own projectile and pushes it.
  void wystrzel(GameObject& pocisk, bool przezMaszyne, Vec3 sila);
  GameObject* postacGracza() const;

  // The navigation agent, through one narrow seam.
  bool agentWlaczony() const;
  void wlaczAgenta(bool wlacz);
  void celAgenta(Vec3 cel);
  float pozostalaOdleglosc() const;
  bool agentMaSciezke() const;
  void odlegloscZatrzymania(float d);

  bool nieZyje_ = false;
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::rodzajPrzeciwnika> {
  static std::vector<std::string> names() {
    return {"Czlowiekiem", "CzolgiemLubHelikopterem", "WyrzutniaRakiet", "Bombowcem"};
  }
};
template <>
struct EnumNames<game::bronPrzecwinika> {
  static std::vector<std::string> names() {
    return {
        "Pistolet",   "Shotgun", "M16",  "Luk",     "MieczSzeroki",        "Kusza",
        "MieczWaski", "Tasak",   "Kosa", "NozDuzy", "BronSredniowiecznaA", "BronSredniowiecznaB"};
  }
};
template <>
struct EnumNames<game::zachowniePrzeciwnika> {
  static std::vector<std::string> names() {
    return {"StojeIStrzelam",
            "BiegneDoGracza",
            "BiegneDoGraczaIStrzelam",
            "BiegneDoGraczaIStrzelamBezPrzerwy",
            "StojeIRzucamPrzedmiotami",
            "Neutralny",
            "Pasywny",
            "Tchorz"};
  }
};
template <>
struct EnumNames<game::rodzajRzucanejBroni> {
  static std::vector<std::string> names() { return {"Granat", "Koktajl", "C4", "Topor"}; }
};
}  // namespace kostka
