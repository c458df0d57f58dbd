#pragma once
// The fire cycle both firing controllers of the player share (the campaign's and the match's):
// the fire table, the firing lock, the per-shot methods with ammunition spending and reloading
// in the profile, sounds, the fire effect, the ray and the throw. Each controller says where
// its weapon name, animation controller, sounds and ammunition label come from, what a ray's
// hit does, and how a thrown object is made.
//
//   class strzelajZbroni : public cyklOgnia { ... hooks ... };
//   KOSTKA_REGISTER(strzelajZbroni) { opiszCyklOgnia(t); ... }
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/value.h"
#include "game/core/trafienie.h"

namespace kostka {
class AnimationController;
class Body;
class Label;
struct RayHit;
}  // namespace kostka

namespace kostka::game {

// What a throw creates and how it leaves; the match's firing controller throws the same way.
struct RzutBroni {
  std::string_view bron;          // weapon name
  std::string_view amunicja;      // ammunition name
  size_t szablon;                 // index into obiektyDoRzucania
  std::string_view szablonMeczu;  // template created through the room service in a match
  bool zWyrzutni;                 // leaves from the rocket point, not the throw point
  bool obrocony;                  // takes the throw point's rotation; otherwise none
  float sila;  // along the throw point's forward axis, as a force for one physics step
};
// The row of a thrown weapon; nullptr for every other name.
const RzutBroni* rzutBroni(std::string_view bron);

class cyklOgnia : public Component {
 public:
  std::vector<TemplateRef> obiektyDoRzucania;  // knife, grenade, bottle, poison, C4, rocket
  Ref<GameObject> pktUtworzeniaBroni;          // throws leave here, along its forward axis
  Ref<GameObject> utworzonaBron;               // what the last throw created
  Ref<Body> RButworzonejBroni;
  bool bronReczna = false;         // the fire repeats (firearm or melee), not a throw
  bool bronTrzymanaWrece = false;  // a melee weapon: the hit ray is short
  bool juzMogeStrzelac = false;    // firing lock: a fire cycle is under way
  Ref<GameObject> pktWystrzalu;    // muzzle: the hit ray starts here, along its forward axis
  Ref<GameObject> pktUtworzeniaRakiety;

  void strzelaj();
  void przestanStrzelac();

  // One shot each; scheduled by name as repeating calls.
  void dzwiekPistoletu();
  void dzwiekShotguna();
  void dzwiekM16();
  void dzwiekMinigun();
  void dzwiekTesla();
  void dzwiekTopor();
  void dzwiekKatana();
  void dzwiekPila();
  void dzwiekMiotacz();

  void koniecStrzelania();
  void rzutObiektu();

 protected:
  // ---- what each controller supplies
  virtual std::string wybranaBron() const = 0;
  virtual AnimationController* animator() const = 0;
  virtual void zagraj(int numer) = 0;
  virtual void zatrzymajDzwiekPo(float sekundy) = 0;
  virtual Label* etykietaAmunicji() const = 0;
  // The hit test of one shot.
  virtual void strzelil() = 0;
  // Firing stopped: released, or ended by the weapon itself (an empty magazine, a throw).
  virtual void ogienZatrzymany() {}
  // A throw starts (its animation and sound are played already).
  virtual void rzutZaczety(bool) {}
  // Creates the thrown object of the row; nullptr when it cannot be made.
  virtual GameObject* stworzRzucany(const RzutBroni& rzut, Vec3 gdzie, Quat obrot) = 0;
  // After the ammunition is spent, before the push (the bazooka: after the push).
  virtual void poRzucie(GameObject&, const RzutBroni&) {}

  // The shot's ray: 2 units for a melee weapon, unlimited otherwise.
  // The firing ray from the muzzle point; `triggers` says whether trigger volumes stop it.
  std::optional<RayHit> promien(Triggers triggers = Triggers::Hit) const;
  // The record of a hit by the weapon in hand.
  Trafienie trafienie(const RayHit& hit, RodzajTrafienia rodzaj) const;

  void aktualnijAmmoBroni(std::string bron);
  void aktualnijAmmo(std::string bron);
  void przeladujAmmo(std::string bron, int ileDodac);

 private:
  // One shot of a firearm by its row of the weapon table: ammunition, reload, sound, effect.
  void strzalZBroniPalnej(std::string_view bron);
  void wlaczEfektOgnia();
  void ustawStrzela(bool strzela);
  void zagrajStan(std::string_view stan);
  void ustawEtykiete(std::string tekst);
};

// Registers the shared fields and the methods called by name, in the order of the fields (the
// registering file includes engine/physics/body.h).
template <class T>
void opiszCyklOgnia(TypeBuilder<T>& t) {
  t.field("obiektyDoRzucania", static_cast<std::vector<TemplateRef> T::*>(&T::obiektyDoRzucania));
  t.field("pktUtworzeniaBroni", static_cast<Ref<GameObject> T::*>(&T::pktUtworzeniaBroni));
  t.field("utworzonaBron", static_cast<Ref<GameObject> T::*>(&T::utworzonaBron));
  t.field("RButworzonejBroni", static_cast<Ref<Body> T::*>(&T::RButworzonejBroni));
  t.field("bronReczna", static_cast<bool T::*>(&T::bronReczna));
  t.field("bronTrzymanaWrece", static_cast<bool T::*>(&T::bronTrzymanaWrece));
  t.field("juzMogeStrzelac", static_cast<bool T::*>(&T::juzMogeStrzelac));
  t.field("pktWystrzalu", static_cast<Ref<GameObject> T::*>(&T::pktWystrzalu));
  t.field("pktUtworzeniaRakiety", static_cast<Ref<GameObject> T::*>(&T::pktUtworzeniaRakiety));
  using Metoda = void (T::*)();
  t.method("strzelaj", static_cast<Metoda>(&T::strzelaj));
  t.method("przestanStrzelac", static_cast<Metoda>(&T::przestanStrzelac));
  t.method("dzwiekPistoletu", static_cast<Metoda>(&T::dzwiekPistoletu));
  t.method("dzwiekShotguna", static_cast<Metoda>(&T::dzwiekShotguna));
  t.method("dzwiekM16", static_cast<Metoda>(&T::dzwiekM16));
  t.method("dzwiekMinigun", static_cast<Metoda>(&T::dzwiekMinigun));
  t.method("dzwiekTesla", static_cast<Metoda>(&T::dzwiekTesla));
  t.method("dzwiekTopor", static_cast<Metoda>(&T::dzwiekTopor));
  t.method("dzwiekKatana", static_cast<Metoda>(&T::dzwiekKatana));
  t.method("dzwiekPila", static_cast<Metoda>(&T::dzwiekPila));
  t.method("dzwiekMiotacz", static_cast<Metoda>(&T::dzwiekMiotacz));
  t.method("koniecStrzelania", static_cast<Metoda>(&T::koniecStrzelania));
  t.method("rzutObiektu", static_cast<Metoda>(&T::rzutObiektu));
}

}  // namespace kostka::game
