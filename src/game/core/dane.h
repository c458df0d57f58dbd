#pragma once
// The game's state in one world: the scene's key objects, shared counters, the hand-over values
// of the inventory and the shop, and the player-damage and shop rules. Each world owns its own,
// made on first use by dane::of(world) and kept as long as the world, so two games can live in
// one process. Everything starts at zero, false or empty with each new world; fields keep their
// values across scene loads and the single-player game controller points the scene-bound ones
// at the new scene each time.
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/system.h"

namespace kostka {
class World;
struct AudioClip;
class AudioSource;
class AnimationController;
class ParticleEffect;
class Label;
class Button;
}  // namespace kostka

namespace kostka::game {

class instalujDane;
class poziomy;
class loadDataItemu;

namespace globalData {

class dane : public System {
 public:
  // Made by of() on the world's first ask; game code uses that one.
  explicit dane(World& swiat);
  ~dane() override;
  // The game state of `swiat`.
  static dane& of(World& swiat);

  Ref<AudioSource> glowneZrodloDzwieku;
  std::vector<AudioClip> wszystkieDzwieki;  // not used: see instalujDane
  std::string nazwaAktualnejBroni;
  Ref<AnimationController> animatorGlownejPostaci;
  Ref<instalujDane> gameCtrl;
  Ref<ParticleEffect> efektBroni;
  Ref<GameObject> postacGlowna;
  int hpWartosc = 0;
  int monetyWartosc = 0;
  Ref<Label> hp;
  Ref<Label> monety;
  Ref<AnimationController> efektKrwi;
  Ref<AnimationController> koniecGryAnim;
  Ref<Button> buyAmmoBtn;
  Ref<Label> buyText;
  Ref<Label> cenaAmmoText;
  Ref<Label> ammoCount;
  int ilePotrzebujeMonetDoKupna = 0;
  std::string nazwaNabojuDoKupna;
  int maxIloscZolnierzy = 0;
  int maxIloscZombie = 0;
  int maxIloscPolicji = 0;
  int maxIloscTerrorystow = 0;
  int maxIloscCzolgow = 0;
  int maxIloscHelikopterow = 0;
  int maxIloscBombowcow = 0;
  int maxIloscWyrzutni = 0;
  int aktualnaIloscZolnierzy = 0;
  int aktualnaIloscZombie = 0;
  int aktualnaIloscPolicji = 0;
  int aktualnaIloscTerrorystow = 0;
  int aktualnaIloscCzolgow = 0;
  int aktualnaIloscHelikopterow = 0;
  int aktualnaIloscBombowcow = 0;
  int aktualnaIloscWyrzutni = 0;
  int liczbaPunktow = 0;
  Ref<poziomy> funkcjaPoziomow;
  Ref<GameObject> przeciaganyObiekt;
  bool moznaPrzeciagac = false;
  Ref<GameObject> tabelaItemow;
  Ref<GameObject> tabelaItemow2;
  Ref<GameObject> tabelaItemowDolna;
  float ponizejPowierzchni = 0;
  Ref<GameObject> stworzonyItem;
  Ref<GameObject> obrotItemu;
  Ref<loadDataItemu> ldi;
  bool strzela = false;
  bool zmieniamBron = false;
  int bronDoAkywacji = 0;

  // Adds to the player's HP (damage is negative) and shows it; at 0 or below the player dies.
  void hpGracza(int wartosc);
  // The single-player character has died in this scene (its controller is up and its HP gone).
  bool graczNieZyje() const;
  // A coin pick-up.
  void kolekcjaMonet(int wartosc);
  // The shop's price check: enables the buy button when the stored balance covers the price.
  void sprawdzCzyMamMonety(int monety);
  // Buys the ammunition chosen in the shop.
  void kupAmmo();
  // Pays the chosen price.
  void odejmnijMonety();

 private:
  World& swiat_;
};

}  // namespace globalData
}  // namespace kostka::game
