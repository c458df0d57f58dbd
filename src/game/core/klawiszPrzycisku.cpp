#include "game/core/klawiszPrzycisku.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::game {

void klawiszPrzycisku::frame(float) {
  const Input& in = input(world());
  if (trzymany_ && in.keyReleased(klawisz)) pusc();
  if (!in.keyPressed(klawisz)) return;
  if (world().clock().timeScale == 0 || InputField::focusedField(world())) return;
  trzymany_ = true;
  if (PointerEvents* p = gameObject().component<PointerEvents>()) p->pointerDown({});
  if (Button* b = gameObject().component<Button>()) b->pointerClicked({});
}

// A button hidden while its key is held (a vehicle boarded, the player dead) lets go, or the
// fire cycle would run on with nobody holding the key (the release is not heard while hidden).
void klawiszPrzycisku::deactivated() {
  if (trzymany_ && !gameObject().destroyed()) pusc();
  trzymany_ = false;
}

void klawiszPrzycisku::pusc() {
  trzymany_ = false;
  if (PointerEvents* p = gameObject().component<PointerEvents>()) p->pointerUp({});
}

KOSTKA_REGISTER(klawiszPrzycisku) {
  t.field("klawisz", &klawiszPrzycisku::klawisz);
}

}  // namespace kostka::game
