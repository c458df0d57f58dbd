/*
 * Steers the shark by writing its character's inputs each physics step, and takes health from the
 * player through dane while the target is in reach. The character turns those inputs into motion
 * in its own physics step.
 */
#include "game/enemies/SharkChaseAttackScript.h"

#include <algorithm>

#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/enemies/SharkCharacter.h"

namespace kostka::game {

using globalData::dane;

namespace {
constexpr float kZasiegUgryzienia2 = 20;  // squared: about 4.47 units
}

void SharkChaseAttackScript::started() {
  character_ = gameObject().component<SharkCharacter>();
  // Sharks placed in a level template cannot point at the scene's player.
  if (!chaseTarget.get()) chaseTarget = world().findWithTag("Player");
}

void SharkChaseAttackScript::physicsStep(float dt) {
  SharkCharacter* c = character_.get();
  GameObject* cel = chaseTarget.get();
  if (!c || !cel) return;
  Transform& t = transform();
  Vec3 d = cel->transform().position() - t.position();
  float s = d.sqrMagnitude();

  // Thrust is 0.5 at a squared distance of 5 and reaches its limit of 2 at 20, the bite range, so
  // the shark slows only within reach.
  c->forwardAccerelation = std::clamp(0.1f * s, 0.0f, 2.0f);
  if (s < kZasiegUgryzienia2) {
    c->Bite();
    if (wait <= 0) {
      wait = 1;
      dane::of(world()).hpGracza(-world().random().rangeInclusive(3, 9));
    } else if (wait >= 1) {
      dane::of(world()).hpGracza(-world().random().rangeInclusive(3, 9));
    }
    // The timer runs only within reach: a target that leaves with 0.4 left still has 0.4 to go on
    // return.
    wait -= dt;
  }

  Vec3 n = d.normalized();
  Vec3 prawo = t.right();
  Vec3 gora = t.up();
  c->turnAccerelation = dot(n, prawo);
  c->upDownAccerelation = dot(n, gora);
  if (gora.y > 0)
    c->rollAccerelation = -prawo.y;
  else if (prawo.y > 0)
    c->rollAccerelation = prawo.y - 2;
}

KOSTKA_REGISTER(SharkChaseAttackScript) {
  t.field("chaseTarget", &SharkChaseAttackScript::chaseTarget);
  t.field("wait", &SharkChaseAttackScript::wait);
}

}  // namespace kostka::game
