/*
 * Turns the leaf and switches both colliders when something tagged Player enters or leaves the
 * trigger. The turn is relative to the current rotation, so entries and exits must come in pairs:
 * two entries in a row would leave the leaf at -180 degrees.
 */
#include "game/enemies/otworzDrzwi.h"

#include "engine/physics/collider.h"
#include "engine/reflection.h"

namespace kostka::game {

void otworzDrzwi::triggerEntered(Collider& other) {
  if (other.gameObject().tag == "Player") obroc(-90, false);
}

void otworzDrzwi::triggerLeft(Collider& other) {
  if (other.gameObject().tag == "Player") obroc(90, true);
}

void otworzDrzwi::obroc(float stopnie, bool blokuje) {
  // About the vertical axis through the leaf's own position (its hinge).
  if (GameObject* d = drzwi.get()) d->transform().rotate(Vec3::up(), stopnie, Space::World);
  if (BoxCollider* c = bc1.get()) c->setEnabled(blokuje);
  if (BoxCollider* c = bc2.get()) c->setEnabled(blokuje);
}

KOSTKA_REGISTER(otworzDrzwi) {
  t.field("drzwi", &otworzDrzwi::drzwi);
  t.field("bc1", &otworzDrzwi::bc1);
  t.field("bc2", &otworzDrzwi::bc2);
}

}  // namespace kostka::game
