#pragma once
// What the campaign's state (`dane`) asks of the player's character, implemented beside
// Component by the character's controller (player/mainCharacterCtrl), so that the state knows
// no controller: at death the character stops.
namespace kostka::game {

class PostacGracza {
 public:
  // Dying: the death camera shows, the in-game controls hide and the character stops.
  virtual void zatrzymajPoSmierci() = 0;

 protected:
  ~PostacGracza() = default;
};

}  // namespace kostka::game
