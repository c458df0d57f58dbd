#include "game/core/celPoziomu.h"

#include "engine/component.h"

namespace kostka::game {
namespace {

Ref<Component>& licznik() {
  static Ref<Component> l;
  return l;
}

}  // namespace

void punktDoCeluPoziomu() {
  if (Component* c = licznik().get()) c->call("dodajPunkt");
}

void ustawLicznikCeluPoziomu(Component& l) {
  licznik() = Ref<Component>(l);
}

}  // namespace kostka::game
