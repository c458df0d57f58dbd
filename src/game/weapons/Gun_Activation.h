#pragma once
// Shows one of the seven first-person weapon models: at once for a change asked through the
// game state (the on-screen weapon buttons), half a second later for a number key, so the
// weapon in hand has time to be put away. A number key also equips the slot's weapon for firing,
// once the weapon panel has unlocked it.
#include <array>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class Gun_Activation : public Component {
 public:
  Ref<GameObject> WeaponSlot01, WeaponSlot02, WeaponSlot03, WeaponSlot04, WeaponSlot05,
      WeaponSlot06, WeaponSlot07;

  void frame(float dt) override;
  void afterFrame() override;

  // Number key n (1 to 7) pressed this frame for a weapon the player may take: the key of a
  // weapon still locked in the weapon panel of `swiat` does nothing.
  static bool klawiszBroni(World& swiat, int n);

 private:
  std::array<Ref<GameObject>*, 7> sloty();
  void pokazSlot(int slot, bool wyposaz);
  Routine aktywujPoChwili(int slot, bool wyposaz);
};

}  // namespace kostka::game
