/*
 * Casts a tap from the screen into the scene and takes the hit only if the object is tagged
 * "Player"; that object's name becomes the stored choice. The tapped model also becomes the one
 * held in anim, and a call scheduled by name returns it to idle after the reaction.
 */
#include "game/multiplayer/wyborPostaciMulti.h"

#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"
#include "game/building/budowanie.h"

namespace kostka::game {
namespace {

constexpr float kCzasReakcji = 0.467f;

}  // namespace

void wyborPostaciMulti::started() {
  // The first model is the choice until the player taps another.
  world().profile().setString("wyborPostaci", "0");
}

void wyborPostaciMulti::pointerDown(const PointerEvent& e) {
  auto hit = budowanie::promienZEkranu(world(), e.position);
  if (!hit || !hit->object || !hit->object->compareTag("Player")) return;
  GameObject& model = *hit->object;
  world().profile().setString("wyborPostaci", model.name);
  if (AudioSource* a = aSource.get()) a->play();
  // A return to idle still pending from an earlier tap would otherwise cut the new reaction short.
  cancelAllScheduled();
  anim = Ref<AnimationController>(model.component<AnimationController>());
  if (AnimationController* a = anim.get()) {
    a->play("idle", true);
    a->play("dostal_anim", true);
  }
  schedule("podstawowaAnim", kCzasReakcji);
  if (GameObject* znacznik = wyborPostaci.get()) {
    Vec3 p = znacznik->transform().position();
    // Only x follows the model; the marker keeps its own height and depth.
    p.x = model.transform().position().x;
    znacznik->transform().setPosition(p);
  }
}

void wyborPostaciMulti::podstawowaAnim() {
  if (AnimationController* a = anim.get()) a->play("idle");
}

KOSTKA_REGISTER(wyborPostaciMulti) {
  t.field("wyborPostaci", &wyborPostaciMulti::wyborPostaci);
  t.field("anim", &wyborPostaciMulti::anim);
  t.field("aSource", &wyborPostaciMulti::aSource);
  t.method("podstawowaAnim", &wyborPostaciMulti::podstawowaAnim);
}

}  // namespace kostka::game
