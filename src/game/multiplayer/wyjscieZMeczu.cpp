/*
 * One countdown tells the two taps apart: while pozostalo is above zero the question stands and a
 * tap leaves, otherwise a tap only asks.
 */
#include "game/multiplayer/wyjscieZMeczu.h"

#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"

namespace kostka::game {

void wyjscieZMeczu::started() {
  if (Label* l = napis.get()) l->text = kNapis;
}

void wyjscieZMeczu::frame(float dt) {
  if (pozostalo > 0) {
    pozostalo -= dt;
    if (pozostalo <= 0)
      if (Label* l = napis.get()) l->text = kNapis;
  }
}

void wyjscieZMeczu::nacisnieto() {
  mainCharacterCtrlMulti* p = postac.get();
  // Nothing is asked unless the character exists and is this client's own.
  if (!p || !p->mojaPostac()) return;
  if (pozostalo > 0) {
    pozostalo = 0;
    p->opuscMecz();
    return;
  }
  pozostalo = kCzasPotwierdzenia;
  if (Label* l = napis.get()) l->text = kPytanie;
}

KOSTKA_REGISTER(wyjscieZMeczu) {
  t.field("postac", &wyjscieZMeczu::postac);
  t.field("napis", &wyjscieZMeczu::napis);
  t.field("pozostalo", &wyjscieZMeczu::pozostalo);
  t.method("nacisnieto", &wyjscieZMeczu::nacisnieto);
}

}  // namespace kostka::game
