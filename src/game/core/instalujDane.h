#pragma once
// The single-player game controller: prepares the level at scene start, points the global
// state at the scene's display, runs the profile initialisation and fills the inventory; then
// equips weapons, plays the one-shot game sounds, drives the shop and the weapon choice panel
// from the display's buttons, and ends the scene.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"

namespace kostka {
class AnimationController;
class Label;
class Button;
class Image;
class ProfileStore;
}  // namespace kostka

namespace kostka::game {

class instalujDane : public Component {
 public:
  Ref<AudioSource> zrodloDzwieku;
  std::vector<AudioClip> wszystkieDzwieki;  // by sound number, 0 to 14
  Ref<GameObject> tabelaWyboruBroni;
  Ref<GameObject> tabelaSklepu;
  Ref<GameObject> wszystkieBronieGracza;  // one child per weapon name
  Ref<AnimationController> animatorGlownejPostaci;
  Ref<GameObject> postacGlowna;
  Ref<Label> hp;
  Ref<Label> monety;
  Ref<Button> buyAmmoBtn;
  Ref<Label> buyAmmoTxt;
  Ref<Label> cenaAmmoText;
  Ref<Label> ammoCount;
  Ref<Image> ammoImg;
  std::vector<std::string> ammoSprite;  // by weapon icon, 0 to 14
  Ref<AnimationController> efektKrwiAnim;
  Ref<AnimationController> koniecGry;
  Ref<GameObject> tabelaItemow1;  // "strona_1"
  Ref<GameObject> tabelaItemow2;  // "strona_2"
  Ref<GameObject> tabelaItemow3;
  Ref<GameObject> tabelaItemowDolna;  // "wszystkieItemy"
  std::vector<TemplateRef> itemy;
  int maxIloscMCSkins = 5;
  int maxIloscCzolgow = 5;
  int maxIloscHelikopterow = 5;
  int maxIloscBombowcow = 5;
  int maxIloscWyrzutni = 5;
  int liczbaPkt = 10;
  float ponizejPowierchni = -10;
  std::vector<TemplateRef> zaladowaneItemy;
  Ref<GameObject> enemiesLevels;  // child i is level i; its position is the player's start

  // The controller of the scene in `swiat`, set as soon as it is created.
  static Ref<instalujDane>& getInstance(World& swiat);

  void created() override;
  void started() override;

  void wlaczDzwiek(int cyfra);
  void zatrzymajDzwiek();
  void wylaczTabeleWyboruBroni();
  void wylaczTabeleWyboruBroni2();
  void zmienBron(int i);
  void strzelaBool(bool x);
  void ustawBron(std::string bron);
  void sprawdzCzyGraczMaWystarczajacoDuzoMonet(int monety);
  void amunicjeDoJakiejBroniChceKupic(std::string nazwa);
  void kupAmmo();
  void koniecGryLvl();
  void resetujLvl();

 private:
  // The weapon in hand at the level's start.
  std::string bronNaStart(const ProfileStore& p) const;
};

}  // namespace kostka::game
