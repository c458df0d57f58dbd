/*
 * Adds up frame times and switches the label at the half and full second.
 */
#include "game/weapons/BlinkingText.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"

namespace kostka::game {

void BlinkingText::frame(float dt) {
  timer += dt;
  // Looked up each frame, so an object without a label is simply skipped.
  Label* napis = gameObject().component<Label>();
  if (!napis) return;
  if (timer >= 0.5f) napis->setEnabled(true);
  if (timer >= 1) {
    napis->setEnabled(false);
    timer = 0;
  }
}

KOSTKA_REGISTER(BlinkingText) {
  t.field("timer", &BlinkingText::timer);
}

}  // namespace kostka::game
