/*
 * Turns a weapon request into one visible model. frame() takes requests from two sources, the
 * zmieniamBron flag with its slot number and the number keys, and ends in pokazSlot(), either
 * directly or through a delayed routine. afterFrame() then clears the flag, so a request is
 * handled in one frame only.
 */
#include "game/weapons/Gun_Activation.h"

#include <string>

#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/unlockWeapon.h"
#include "game/weapons/Gun_Controller.h"
#include "game/weapons/tabelaBroni.h"

namespace kostka::game {

using globalData::dane;

// The order is the slot numbering: slot n sits at index n - 1.
std::array<Ref<GameObject>*, 7> Gun_Activation::sloty() {
  return {&WeaponSlot01, &WeaponSlot02, &WeaponSlot03, &WeaponSlot04,
          &WeaponSlot05, &WeaponSlot06, &WeaponSlot07};
}

void Gun_Activation::frame(float) {
  dane& d = dane::of(world());
  auto wszystkie = sloty();
  if (d.zmieniamBron) {
    // The flash objects are switched off with the model, so that none is still lit when the weapon
    // is shown again.
    for (Ref<GameObject>* slot : wszystkie) {
      GameObject* bron = slot->get();
      if (!bron) continue;
      bron->setActive(false);
      if (Gun_Controller* g = bron->component<Gun_Controller>())
        for (Ref<GameObject>* efekt : {&g->MuzzleFlash1, &g->MuzzleFlash2, &g->MuzzleFlashLight})
          if (GameObject* e = efekt->get()) e->setActive(false);
    }
  }
  // Each firearm of the weapon table with a slot: its number key shows the slot.
  for (const Bron& b : bronie()) {
    const int n = b.slot;
    // Table entries without a slot here are skipped, which also keeps the n - 1 index in range.
    if (n < 1 || n > int(wszystkie.size())) continue;
    const bool klawisz = klawiszBroni(world(), n);
    if (!klawisz && !(d.zmieniamBron && d.bronDoAkywacji == n)) continue;
    // After a zmieniamBron request the loop above has hidden the models, so this stays false and
    // the new one shows at once. After a key alone, the old weapon is still out and the delay
    // applies.
    bool innaWidoczna = false;
    for (int i = 0; i < int(wszystkie.size()); ++i)
      if (GameObject* o = wszystkie[size_t(i)]->get(); o && i != n - 1 && o->activeSelf())
        innaWidoczna = true;
    // The latest request wins: a slot still waiting to be shown would end up beside this one.
    stopRoutine("aktywujPoChwili");
    if (innaWidoczna) {
      startRoutine(aktywujPoChwili(n, klawisz), "aktywujPoChwili");
    } else {
      pokazSlot(n, klawisz);
    }
  }
}

// Without a rig in the world, or with an empty slot, there is no lock to ask about and the key
// counts. With a rig, n must be 1 to 7.
bool Gun_Activation::klawiszBroni(World& swiat, int n) {
  if (!input(swiat).keyPressed(std::to_string(n))) return false;
  Gun_Activation* rig = swiat.findOfType<Gun_Activation>();
  if (!rig) return true;
  GameObject* bron = rig->sloty()[size_t(n - 1)]->get();
  return !bron || unlockWeapon::odblokowana(swiat, bron->name);
}

void Gun_Activation::pokazSlot(int slot, bool wyposaz) {
  GameObject* o = sloty()[size_t(slot - 1)]->get();
  if (!o) return;
  // A key equips the slot's weapon, so that FIRE shoots what is shown; a weapon button has
  // equipped it already.
  if (instalujDane* g = dane::of(world()).gameCtrl.get(); g && wyposaz) g->ustawBron(o->name);
  o->setActive(true);
}

void Gun_Activation::afterFrame() {
  // Cleared here and not in frame(), so the flag stays up through this component's whole frame
  // step.
  dane::of(world()).zmieniamBron = false;
}

Routine Gun_Activation::aktywujPoChwili(int slot, bool wyposaz) {
  co_await seconds(0.5f);
  pokazSlot(slot, wyposaz);
}

KOSTKA_REGISTER(Gun_Activation) {
  t.field("WeaponSlot01", &Gun_Activation::WeaponSlot01);
  t.field("WeaponSlot02", &Gun_Activation::WeaponSlot02);
  t.field("WeaponSlot03", &Gun_Activation::WeaponSlot03);
  t.field("WeaponSlot04", &Gun_Activation::WeaponSlot04);
  t.field("WeaponSlot05", &Gun_Activation::WeaponSlot05);
  t.field("WeaponSlot06", &Gun_Activation::WeaponSlot06);
  t.field("WeaponSlot07", &Gun_Activation::WeaponSlot07);
}

}  // namespace kostka::game
