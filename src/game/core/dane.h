#pragma once
// The game's one process-wide state: the scene's key objects, shared counters, the hand-over
// values of the inventory and the shop, and the player-damage and shop rules. Everything is
// static and starts at zero, false or empty; fields keep their values across scene loads and
// the single-player game controller points the scene-bound ones at the new scene each time.
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace kostka {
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

class dane {
 public:
  dane() = delete;

  static inline Ref<AudioSource> glowneZrodloDzwieku;
  static std::vector<AudioClip> wszystkieDzwieki;  // not used: see instalujDane
  static inline std::string nazwaAktualnejBroni;
  static inline Ref<AnimationController> animatorGlownejPostaci;
  static inline Ref<instalujDane> gameCtrl;
  static inline Ref<ParticleEffect> efektBroni;
  static inline Ref<GameObject> postacGlowna;
  static inline int hpWartosc = 0;
  static inline int monetyWartosc = 0;
  static inline Ref<Label> hp;
  static inline Ref<Label> monety;
  static inline Ref<AnimationController> efektKrwi;
  static inline Ref<AnimationController> koniecGryAnim;
  static inline Ref<Button> buyAmmoBtn;
  static inline Ref<Label> buyText;
  static inline Ref<Label> cenaAmmoText;
  static inline Ref<Label> ammoCount;
  static inline int ilePotrzebujeMonetDoKupna = 0;
  static inline std::string nazwaNabojuDoKupna;
  static inline int maxIloscZolnierzy = 0;
  static inline int maxIloscZombie = 0;
  static inline int maxIloscPolicji = 0;
  static inline int maxIloscTerrorystow = 0;
  static inline int maxIloscCzolgow = 0;
  static inline int maxIloscHelikopterow = 0;
  static inline int maxIloscBombowcow = 0;
  static inline int maxIloscWyrzutni = 0;
  static inline int aktualnaIloscZolnierzy = 0;
  static inline int aktualnaIloscZombie = 0;
  static inline int aktualnaIloscPolicji = 0;
  static inline int aktualnaIloscTerrorystow = 0;
  static inline int aktualnaIloscCzolgow = 0;
  static inline int aktualnaIloscHelikopterow = 0;
  static inline int aktualnaIloscBombowcow = 0;
  static inline int aktualnaIloscWyrzutni = 0;
  static inline int liczbaPunktow = 0;
  static inline Ref<poziomy> funkcjaPoziomow;
  static inline Ref<GameObject> przeciaganyObiekt;
  static inline bool moznaPrzeciagac = false;
  static inline Ref<GameObject> tabelaItemow;
  static inline Ref<GameObject> tabelaItemow2;
  static inline Ref<GameObject> tabelaItemowDolna;
  static inline float ponizejPowierzchni = 0;
  static inline Ref<GameObject> stworzonyItem;
  static inline Ref<GameObject> obrotItemu;
  static inline Ref<loadDataItemu> ldi;
  static inline bool strzela = false;
  static inline bool zmieniamBron = false;
  static inline int bronDoAkywacji = 0;

  // Adds to the player's HP (damage is negative) and shows it; at 0 or below the player dies.
  static void hpGracza(int wartosc);
  // The single-player character has died in this scene (its controller is up and its HP gone).
  static bool graczNieZyje();
  // A coin pick-up.
  static void kolekcjaMonet(int wartosc);
  // The shop's price check: enables the buy button when the stored balance covers the price.
  static void sprawdzCzyMamMonety(int monety);
  // Buys the ammunition chosen in the shop.
  static void kupAmmo();
  // Pays the chosen price.
  static void odejmnijMonety();
};

}  // namespace globalData
}  // namespace kostka::game
