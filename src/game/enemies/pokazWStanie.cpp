/*
 * Reads the controller's layer 0 at start-up and on each frame and copies the result to the object
 * and the image.
 */
#include "game/enemies/pokazWStanie.h"

#include "engine/math.h"
#include "engine/media/animator.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"

namespace kostka::game {

void pokazWStanie::started() {
  pokaz();
}

void pokazWStanie::frame(float) {
  pokaz();
}

void pokazWStanie::pokaz() {
  const AnimationController* a = animator.get();
  // Without a controller this is false, so the object is hidden and the image fully transparent.
  bool gra = a && a->isInState(stan, 0);
  if (GameObject* o = obiekt.get(); o && o->activeSelf() != gra) o->setActive(gra);
  // Clamping holds the opacity at alfa once the time passes 1; with alfa 0.8, half-way gives 0.4.
  if (Image* i = obraz.get()) i->color.a = gra ? alfa * clamp01(a->normalizedTime(0)) : 0.0f;
}

KOSTKA_REGISTER(pokazWStanie) {
  t.field("animator", &pokazWStanie::animator);
  t.field("stan", &pokazWStanie::stan);
  t.field("obiekt", &pokazWStanie::obiekt);
  t.field("obraz", &pokazWStanie::obraz);
  t.field("alfa", &pokazWStanie::alfa);
}

}  // namespace kostka::game
