#pragma once
// The multiplayer game controller: part of the character template, one per copy of every
// character on every client, wired to that character's own display. At start it runs the
// profile initialisation and fills its character's inventory; it equips weapons, plays game
// sounds, drives the shop and the weapon choice panel, and ends the match for its player.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"
#include "game/core/sklep.h"

namespace kostka {
class AnimationController;
class Label;
class Button;
class Image;
}  // namespace kostka

namespace kostka::game {

class instalujDaneMulti : public Component {
 public:
  Ref<AudioSource> zrodloDzwieku;
  std::vector<AudioClip> wszystkieDzwieki;
  Ref<GameObject> tabelaWyboruBroni;
  Ref<GameObject> tabelaSklepu;
  Ref<GameObject> wszystkieBronieGracza;
  Ref<AnimationController> animatorGlownejPostaci;
  Ref<GameObject> postacGlowna;
  Ref<Label> hp;
  Ref<Label> monety;
  Ref<Button> buyAmmoBtn;
  Ref<Label> buyAmmoTxt;
  Ref<Label> cenaAmmoText;
  Ref<Label> ammoCount;
  Ref<Image> ammoImg;
  std::vector<std::string> ammoSprite;
  Ref<AnimationController> efektKrwiAnim;
  Ref<AnimationController> koniecGry;
  Ref<GameObject> tabelaItemow1;
  Ref<GameObject> tabelaItemow2;
  Ref<GameObject> tabelaItemow3;
  Ref<GameObject> tabelaItemowDolna;
  std::vector<TemplateRef> itemy;
  int maxIloscMCSkins = 5;
  int maxIloscCzolgow = 5;
  int maxIloscHelikopterow = 5;
  int maxIloscBombowcow = 5;
  int maxIloscWyrzutni = 5;
  int liczbaPkt = 10;
  float ponizejPowierchni = -10;
  std::string nazwaWybranejBroni;  // replicated to the other clients
  Ref<GameObject> chat;
  Ref<Label> buyText;  // caption of the buy button used by the price check
  std::string nazwaNabojuDoKupna;
  int ilePotrzebujeMonetDoKupna = 0;
  std::vector<TemplateRef> zaladowaneItemy;

  void started() override;

  void wlaczDzwiek(int cyfra);
  void zatrzymajDzwiek();
  void wylaczTabeleWyboruBroni();
  void wylaczTabeleWyboruBroni2();
  void ustawBron(std::string bron);
  void sprawdzCzyGraczMaWystarczajacoDuzoMonet(int monety);
  void amunicjeDoJakiejBroniChceKupic(std::string nazwa);
  void kupAmmo();
  void koniecGryLvl();
  void resetujLvl();

  // Replication of the equipped weapon. The owner's copy sends `nazwaWybranejBroni` (one text
  // value) on the character's replication stream; every other copy hands the received value
  // here, which shows that weapon's object alone. The networked character wires the stream.
  const std::string& bronDoWyslania() const { return nazwaWybranejBroni; }
  void odebranoBron(const std::string& bron);

 private:
  void odejmnijMonety();

 private:
  sklep::Widok widokSklepu() const;
};

}  // namespace kostka::game
