#pragma once
// The player's firing controller in the campaign: turns the press and release of the fire
// control into shots of the equipped weapon, spends and reloads the ammunition kept in the
// profile, shows the ammunition label, plays the weapon's animation, sound and fire effect and
// delivers hits to armed enemies. Thrown weapons leave from here too (rzutObiektu). A separate
// pair of operations runs a continuous-fire routine against sharks.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/value.h"
#include "game/core/trafienie.h"

namespace kostka {
class Body;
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

class strzelajZbroni : public Component {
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
  void zacznijStrzelac();
  void przestanStrzelacZbroni();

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

  // Continuous fire against sharks, until stopped by name.
  Routine strzelam();

 private:
  struct Palna;
  void strzalZBroniPalnej(const Palna& bron);
  void wlaczEfektOgnia();
  void strzelil();
  void aktualnijAmmoBroni(std::string bron);
  void aktualnijAmmo(std::string bron);
  void przeladujAmmo(std::string bron, int ileDodac);
  // The record of a hit by the weapon in hand.
  Trafienie trafienie(const RayHit& hit, RodzajTrafienia rodzaj) const;
  void trafRekina(const RayHit& hit);
};

}  // namespace kostka::game
