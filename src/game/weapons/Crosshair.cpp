/*
 * Each frame moves one number, spread, up or down between its limits, and the overlay draws four
 * bars from it when shown() allows. playVisible() is separate so that other overlays can ask about
 * the screen without the drawCrosshair switch.
 */
#include "game/weapons/Crosshair.h"

#include "engine/reflection.h"
#include "engine/ui/gui.h"
#include "engine/ui/input.h"

namespace kostka::game {

// With the defaults, opening runs at 30 x 5 = 150 a second, so 20 to 60 takes about 0.27 s;
// closing at 125 takes 0.32 s.
void Crosshair::frame(float dt) {
  if (input(world()).mouseHeld(0) || input(world()).key("W"))
    spread += spreadPerSecond * dt * 5;
  else
    spread -= decreasePerSecond * dt * 5;
  spread = clamp(spread, minSpread, maxSpread);
}

bool Crosshair::shown() const {
  return drawCrosshair && playVisible();
}

bool Crosshair::playVisible() const {
  if (const GameObject* h = hud.get(); h && !h->activeInHierarchy()) return false;
  for (const Ref<GameObject>& p : panels)
    if (const GameObject* o = p.get(); o && o->activeInHierarchy()) return false;
  return true;
}

void Crosshair::overlay(Gui& gui) {
  if (!shown()) return;
  const float cx = gui.width() / 2, cy = gui.height() / 2;
  const float w = float(width), h = float(height), pw = float(width / 2);
  // Top, bottom, right, left. With height 12 and spread 20 the top bar spans 32 to 20 above the
  // centre; the side bars swap w and h.
  gui.box({cx - pw, cy - (h + spread), w, h}, crosshairColor);
  gui.box({cx - pw, cy + spread, w, h}, crosshairColor);
  gui.box({cx + spread, cy - pw, h, w}, crosshairColor);
  gui.box({cx - (h + spread), cy - pw, h, w}, crosshairColor);
}

KOSTKA_REGISTER(Crosshair) {
  t.field("drawCrosshair", &Crosshair::drawCrosshair);
  t.field("crosshairColor", &Crosshair::crosshairColor);
  t.field("width", &Crosshair::width);
  t.field("height", &Crosshair::height);
  t.field("spread", &Crosshair::spread);
  t.field("maxSpread", &Crosshair::maxSpread);
  t.field("minSpread", &Crosshair::minSpread);
  t.field("spreadPerSecond", &Crosshair::spreadPerSecond);
  t.field("decreasePerSecond", &Crosshair::decreasePerSecond);
  t.field("hud", &Crosshair::hud);
  t.field("panels", &Crosshair::panels);
}

}  // namespace kostka::game
