#pragma once
// One first-person weapon model: turns keys, mouse buttons, the joystick and the global fire
// and weapon-change flags into animation states, counts the magazine, plays the model's sounds
// and shows its effects. It only presents: the shots themselves are the firing controller's.
// The model's animation clips call the event entry points below by name. A model named after a
// weapon with ammunition takes the firing controller's magazine and reserve from the profile
// when it comes out and whenever a shot, a reload or a purchase changes them, so that the rig
// shows what the shots spend.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"
#include "engine/ui/gui.h"

namespace kostka {
class AnimationController;
}

namespace kostka::game {

class Gun_Controller : public Component {
 public:
  Ref<AnimationController> animator;

  // State flags; each drives the animation parameter of the same name.
  bool Idle = false, Move = false, Reload = false, Fire = false, EmptyReload = false,
       FastMove = false, ZoomIdle = false, ZoomMove = false, ZoomFire = false, MeleeAttack = false,
       Select = false, PutAway = false, DryFire = false, AltToAndFrom = false, AltFire = false,
       AltZoomFire = false, ReloadLoop = false, EndReload = false, AlternateTo = false,
       AlternateFrom = false, SwitchToAlt1 = false, SwitchToAlt2 = false;

  int clip = 0;            // rounds in the magazine
  float CounterSpeed = 2;  // automatic fire spends a round every second count
  int AmmoQuantity = 0;    // magazine size
  int AmmoReserve = 0;
  int HasAlternateFireMode = 0;  // 1: key X switches the fire mode
  int IsShotgun = 0;             // 1: shell-by-shell reload, alternate mode by layer
  GuiStyle mystyle;              // of the ammunition overlay

  Ref<GameObject> MuzzleFlash1, MuzzleFlash2, MuzzleFlashLight, ShellEjecting;
  Ref<GameObject> Crosshair, Collimator, AmmoIcon1, AmmoIcon2;

  Ref<AudioSource> FireSound, DryFireSound;
  Ref<AudioSource> ReloadPart1Sound, ReloadPart2Sound, ReloadPart3Sound, ReloadPart4Sound,
      ReloadPart5Sound, ReloadPart6Sound, ReloadPart7Sound, ReloadPart8Sound;
  Ref<AudioSource> CockSound, RetrieveSound, PutawaySound, ZoomSound, MeleeSound, SwitchSound;
  Ref<AudioSource> BoltPart1Sound, BoltPart2Sound, FlapPart1Sound, FlapPart2Sound, SlideSound;

  void started() override;
  void activated() override;
  void frame(float dt) override;
  void overlay(Gui& gui) override;

  // Animation events: sounds.
  void PlayFireSound();
  void PlayReloadPart1Sound();
  void PlayReloadPart2Sound();
  void PlayReloadPart3Sound();
  void PlayReloadPart4Sound();
  void PlayReloadPart5Sound();
  void PlayReloadPart6Sound();
  void PlayReloadPart7Sound();
  void PlayReloadPart8Sound();
  void PlayCockSound();
  void PlayMeleeSound();
  void PlayPutawaySound();
  void PlayRetrieveSound();
  void PlaySwitchSound();
  void PlayBoltPart1Sound();
  void PlayBoltPart2Sound();
  void PlayFlapPart1Sound();
  void PlayFlapPart2Sound();
  void PlaySlideSound();
  // Animation events: the ends of clips.
  void DisableSelectAnim();
  void AltFireToIdle();
  void AltZoomFireToIdle();
  void ReloadToIdle();
  void PlayReloadLoop();
  void EndReloadToIdle();
  void AltToChangeLayerWeight();
  void AltFromChangeLayerWeight();
  void ShowCollimator();
  void HideCollimator();
  // Animation events: shots and magazine.
  void AddSingleFireEffects();
  void AutoFireAmmoCounter();
  void SingleFireAmmoCounter();
  void AddAmmo();
  void AddShotgunAmmo();
  void Deactivation();

 private:
  // Takes the magazine and reserve the shots spend, for a model named after a weapon: always,
  // or only when the shots have changed them since the last look.
  void zMagazynuGracza(bool zawsze);
  // A reload on the model (key R) is the player's reload: the shots take its counts.
  void doMagazynuGracza();
  void stanyKlawiszy();
  void zapiszParametry();
  static void pokaz(Ref<GameObject>& o, bool widac);
  void pokazCelownik(bool widac);
  Routine przelaczTrybOgnia();
  Routine zatrzymajDzwiekStrzalu();
  Routine efektyStrzalu();
  bool strzalyZmienilyOd(int od) const;
  Routine napelnijMagazynek(int ile, int od);
  Routine zmniejszRezerwe(int ile, int od);
  Routine przeladujReszte(int razem, int od);

  int widzianyMagazynek_ = -1, widzianaRezerwa_ = -1;
  int zmianyStrzalow_ = 0;  // how often the shots changed the magazine, for reloads under way
};

}  // namespace kostka::game
