/*
 * Remembers one goal counter per world and passes each point to it by method name; while none is
 * set, the point is dropped.
 */
#include "game/core/celPoziomu.h"

#include "engine/component.h"
#include "engine/world.h"
#include "game/core/stanSwiata.h"

namespace kostka::game {
namespace {

// Never defined: it serves just as the key that gives this file its own slot in stanSwiata.
struct celPoziomu;

Ref<Component>& licznik(World& swiat) {
  return stanSwiata<celPoziomu, Ref<Component>>(swiat);
}

}  // namespace

void punktDoCeluPoziomu(World& swiat) {
  if (Component* c = licznik(swiat).get()) c->call("dodajPunkt");
}

void ustawLicznikCeluPoziomu(Component& l) {
  licznik(l.world()) = Ref<Component>(l);
}

}  // namespace kostka::game
