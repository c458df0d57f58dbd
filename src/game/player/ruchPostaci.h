#pragma once
// The movement block of the player's character: joystick walking, the constant sinking, the
// jump and jetpack lift and the fall limit. The single-player controller and its multiplayer
// twin both keep the fields themselves (same names) and call these functions, so the block is
// written once. `C` is either controller.
#include "engine/media/animator.h"
#include "engine/physics/character_capsule.h"
#include "engine/render/camera.h"
#include "engine/routine.h"
#include "engine/ui/input.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::game::ruchPostaci {

// Squared stick length above which the stick counts as moved.
constexpr float kMartwaStrefa = 0.001f;
// The sinking of a character on foot, in units per second (not an acceleration).
constexpr float kOpadanie = 9.81f;
// Distance per physics step when flying with the jetpack (not scaled by time).
constexpr float kKrokLotu = 0.25f;
constexpr float kPodskok = 0.3f;
constexpr float kPodskokJetpacka = 0.5f;

inline void ustawBieg(AnimationController* animator, bool biegnie) {
  if (animator && animator->getBool("biegnie") != biegnie) animator->setBool("biegnie", biegnie);
}

// One physics step of movement. `sprawdzAnimator`: the single-player character sinks at rest
// only when its animation controller is there.
template <class C>
void krok(C& c, AnimationController* animator, bool sprawdzAnimator, float dt) {
  CharacterCapsule* capsule = c._rBody.get();
  if (!capsule) return;
  const float h = input(c.world()).axis("Horizontal");
  const float v = input(c.world()).axis("Vertical");
  const bool ruszony = h * h + v * v > kMartwaStrefa;
  const Vec3 opad = Vec3::down() * kOpadanie * dt;

  if (ruszony && !c.jetpackBool) {
    ustawBieg(animator, true);
    capsule->simpleMove(c.transform().transformDirection({h, 0, v}) * c._speedMovement);
    if (!c.koniecSkoku) capsule->move(opad);
  } else if (ruszony && c.jetpackBool) {
    ustawBieg(animator, true);
    // The camera's tilt makes the character climb or sink.
    Camera* cam = Camera::main(c.world());
    Vec3 kierunek = cam ? cam->transform().transformDirection({h, 0, v})
                        : c.transform().transformDirection({h, 0, v});
    capsule->move(kierunek * kKrokLotu);
  } else if (!c.jetpackBool) {
    if (sprawdzAnimator && !animator) return;
    ustawBieg(animator, false);
    if (!c.koniecSkoku) capsule->move(opad);
  }
  // Not moved with the jetpack on: the character hovers.
}

template <class C>
void podskok(C& c) {
  if (!c._rBody || !c._rBody->isGrounded()) return;
  c.wartoscPodskoku = kPodskok;
  c.startRoutine("lecDoGory");
}

template <class C>
void jetpack(C& c) {
  c.wartoscPodskoku = kPodskokJetpacka;
  if (!c.jetpackBool) {
    c.startRoutine("lecDoGory");
    if (c.skok) c.skok->setActive(false);
  } else if (c.skok) {
    c.skok->setActive(true);
  }
  c.jetpackBool = !c.jetpackBool;
}

// The keyboard's weapon keys in a match act while the on-foot display is shown (not after
// death), the character is on foot (a rider is a vehicle's child), the game runs and no text
// field takes the typing. The on-screen buttons' keys are `klawiszPrzycisku`.
template <class C>
bool klawiszeDzialaja(const C& c) {
  const GameObject* ui = c.UIGry.get();
  return ui && ui->activeInHierarchy() && !c.transform().parent() &&
         c.world().clock().timeScale != 0 && !InputField::focusedField(c.world());
}

// The lift: each frame raises the character a little more than the one before, until the
// per-frame step passes the limit. The capsule's collision is not consulted.
template <class C>
Routine lecDoGory(C& c, float przyrost) {
  c.koniecSkoku = true;
  for (;;) {
    if (c.yPos > c.wartoscPodskoku) {
      c.koniecSkoku = false;
      c.yPos = 0;
      co_return;
    }
    c.yPos += c.world().clock().frameDelta * przyrost;
    c.transform().setPosition(c.transform().position() + Vec3{0, c.yPos, 0});
    co_await nextFrame();
  }
}

}  // namespace kostka::game::ruchPostaci
