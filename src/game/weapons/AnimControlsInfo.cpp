/*
 * Polls weapon changes and the Tab key once a frame and shows or hides two text objects
 * accordingly; two flags remember whether help has appeared and whether it is turned off.
 */
#include "game/weapons/AnimControlsInfo.h"

#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/world.h"
#include "game/weapons/zmianaBroni.h"

namespace kostka::game {

namespace {

// Skipping an empty reference matters for Text02, which frame() destroys and later still passes
// here.
void pokaz(Ref<GameObject>& o, bool widac) {
  if (GameObject* g = o.get()) g->setActive(widac);
}

}  // namespace

void AnimControlsInfo::started() {
  pokaz(Text01, false);
  pokaz(Text02, false);
}

void AnimControlsInfo::frame(float) {
  if (zmianaBroni(world()) && !wylaczony) {
    pokaz(Text01, true);
    pokaz(Text02, true);
    uzbrojony = true;
  }
  if (!uzbrojony || !input(world()).keyPressed("Tab")) return;
  wylaczony = !wylaczony;
  if (wylaczony) {
    pokaz(Text01, false);
    if (GameObject* g = Text02.get()) world().destroy(*g);
  } else {
    pokaz(Text01, true);
    pokaz(Text02, true);
  }
}

KOSTKA_REGISTER(AnimControlsInfo) {
  t.field("Text01", &AnimControlsInfo::Text01);
  t.field("Text02", &AnimControlsInfo::Text02);
}

}  // namespace kostka::game
