/*
 * Pauses the game by setting the world clock's time scale to 0. No separate flag is kept:
 * wstrzymana reads the scale back, so a scale of 0 set elsewhere also counts as paused, and
 * przelacz would then resume.
 */
#include "game/core/pauza.h"

#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/world.h"

namespace kostka::game {

bool pauza::wstrzymana() const {
  return world().clock().timeScale == 0;
}

void pauza::wstrzymaj() {
  world().clock().timeScale = 0;
  if (GameObject* p = panel.get()) p->setActive(true);
  if (GameObject* b = przycisk.get()) b->setActive(false);
}

void pauza::wznow() {
  // Sets 1 outright, so a different scale in force before the pause is not restored.
  world().clock().timeScale = 1;
  if (GameObject* p = panel.get()) p->setActive(false);
  if (GameObject* b = przycisk.get()) b->setActive(true);
}

void pauza::przelacz() {
  if (wstrzymana())
    wznow();
  else
    wstrzymaj();
}

void pauza::menuGlowne() {
  wznow();
  world().loadScene("Menu");
}

void pauza::started() {
  if (GameObject* p = panel.get()) p->setActive(false);
}

void pauza::frame(float) {
  // One condition covers both keys, so pressing them in the same frame toggles once instead of
  // pausing and resuming.
  if (input(world()).keyPressed("Escape") || input(world()).keyPressed("P")) przelacz();
}

void pauza::destroyed() {
  // The next scene starts with time running.
  world().clock().timeScale = 1;
}

KOSTKA_REGISTER(pauza) {
  t.field("panel", &pauza::panel);
  t.field("przycisk", &pauza::przycisk);
  t.method("wstrzymaj", &pauza::wstrzymaj);
  t.method("wznow", &pauza::wznow);
  t.method("przelacz", &pauza::przelacz);
  t.method("menuGlowne", &pauza::menuGlowne);
}

}  // namespace kostka::game
