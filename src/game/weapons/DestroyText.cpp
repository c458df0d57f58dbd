/*
 * Destroys its own object in the first frame in which zmianaBroni() reports a change.
 */
#include "game/weapons/DestroyText.h"

#include "engine/reflection.h"
#include "engine/world.h"
#include "game/weapons/zmianaBroni.h"

namespace kostka::game {

void DestroyText::frame(float) {
  if (zmianaBroni(world())) world().destroy(gameObject());
}

KOSTKA_REGISTER(DestroyText) {}

}  // namespace kostka::game
