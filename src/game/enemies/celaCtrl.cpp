/*
 * Sets the door's "open" parameter as the player enters and leaves the trigger.
 */
#include "game/enemies/celaCtrl.h"

#include "engine/media/animator.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"

namespace kostka::game {

void celaCtrl::triggerEntered(Collider& other) {
  // The tag is read from the collider's own object, so a collider on an untagged child does not
  // count.
  if (other.gameObject().tag != "Player") return;
  if (AnimationController* a = anim.get()) a->setBool("open", true);
}

void celaCtrl::triggerLeft(Collider& other) {
  if (other.gameObject().tag != "Player") return;
  if (AnimationController* a = anim.get()) a->setBool("open", false);
}

KOSTKA_REGISTER(celaCtrl) {
  t.field("anim", &celaCtrl::anim);
}

}  // namespace kostka::game
