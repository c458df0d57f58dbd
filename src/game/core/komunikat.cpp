/*
 * Runs one banner from a single countdown, pozostalo: pokazPrzez sets it and raises the banner,
 * and frame drains it, derives the text's alpha from what is left and hides the banner at zero.
 */
#include "game/core/komunikat.h"

#include <algorithm>

#include "engine/reflection.h"
#include "engine/ui/widgets.h"

namespace kostka::game {

void komunikat::started() {
  // The label's starting alpha is kept as full strength, because frame overwrites it with
  // fractions.
  if (Label* l = tekst.get()) alfaTekstu_ = l->color.a;
  if (GameObject* n = napis.get(); n && pozostalo <= 0) n->setActive(false);
}

void komunikat::pokaz(std::string text) {
  pokazPrzez(std::move(text), czasPokazu);
}

void komunikat::pokazPrzez(std::string text, float sekundy) {
  pozostalo = sekundy;
  if (Label* l = tekst.get()) {
    l->text = std::move(text);
    l->color.a = alfaTekstu_;
  }
  if (GameObject* n = napis.get()) n->setActive(true);
}

void komunikat::frame(float dt) {
  if (pozostalo <= 0) return;
  pozostalo -= dt;
  // With czasZanikania 0.3, 0.15 s left gives half strength and anything above 0.3 clamps to full.
  // The 1e-3 floor prevents division by zero.
  if (Label* l = tekst.get())
    l->color.a = alfaTekstu_ * std::clamp(pozostalo / std::max(czasZanikania, 1e-3f), 0.f, 1.f);
  if (pozostalo <= 0)
    if (GameObject* n = napis.get()) n->setActive(false);
}

KOSTKA_REGISTER(komunikat) {
  t.field("napis", &komunikat::napis);
  t.field("tekst", &komunikat::tekst);
  t.field("czasPokazu", &komunikat::czasPokazu);
  t.field("czasZanikania", &komunikat::czasZanikania);
  t.field("pozostalo", &komunikat::pozostalo);
  t.method("pokaz", &komunikat::pokaz);
}

}  // namespace kostka::game
