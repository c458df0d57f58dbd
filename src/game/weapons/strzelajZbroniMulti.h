#pragma once
// The player's firing controller in a match: the shared fire cycle (cyklOgnia) with the
// character's own collaborators, the throw's animation bool "rzut", throws created for every
// client, and every hit sent as a remote call with blood or sparks for every client. The
// shooter's client decides each hit; the targets' clients only apply the calls.
#include <string>

#include "game/weapons/cyklOgnia.h"

namespace kostka {
class NetworkView;
class Network;
}  // namespace kostka

namespace kostka::game {

class instalujDaneMulti;

class strzelajZbroniMulti : public cyklOgnia {
 public:
  Ref<AnimationController> animatorGlownejPostaci;  // the character's own
  Ref<Label> ammoTxt;
  Ref<instalujDaneMulti> gameCtrl;
  Ref<NetworkView> pv;        // the view the last hit addressed
  Ref<GameObject> getParent;  // the vehicle root of the last vehicle hit

  void rzutObiektu();

 protected:
  std::string wybranaBron() const override;
  AnimationController* animator() const override;
  void zagraj(int numer) override;
  void zatrzymajDzwiekPo(float sekundy) override;
  Label* etykietaAmunicji() const override;
  void strzelil() override;
  void rzutZaczety(bool bazooka) override;
  GameObject* stworzRzucany(const RzutBroni& rzut, Vec3 gdzie, Quat obrot) override;
  void poRzucie(GameObject& obiekt, const RzutBroni& rzut) override;

 private:
  void subtractHp(const RayHit& hit);
  RodzajTrafienia rodzajStrzalu() const;
  void ustawRzut(bool rzut);
  bool wyrzutniaPoszla_ = false;  // the last throw launched a bazooka shell
};

}  // namespace kostka::game
