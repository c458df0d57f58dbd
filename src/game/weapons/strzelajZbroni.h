#pragma once
// The player's firing controller in the campaign: the shared fire cycle (cyklOgnia) with the
// collaborators of the game state, hits delivered to armed enemies, and a separate pair of
// operations that runs a continuous-fire routine against sharks.
#include <string>

#include "game/weapons/cyklOgnia.h"

namespace kostka::game {

class strzelajZbroni : public cyklOgnia {
 public:
  void zacznijStrzelac();
  void przestanStrzelacZbroni();

  // Continuous fire against sharks, until stopped by name.
  Routine strzelam();

 protected:
  std::string wybranaBron() const override;
  AnimationController* animator() const override;
  void zagraj(int numer) override;
  void zatrzymajDzwiekPo(float sekundy) override;
  Label* etykietaAmunicji() const override;
  void strzelil() override;
  void ogienZatrzymany() override;
  GameObject* stworzRzucany(const RzutBroni& rzut, Vec3 gdzie, Quat obrot) override;

 private:
  void trafRekina(const RayHit& hit);
};

}  // namespace kostka::game
