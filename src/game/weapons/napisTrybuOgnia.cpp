#include "game/weapons/napisTrybuOgnia.h"

#include "engine/reflection.h"
#include "game/weapons/Gun_Controller.h"

namespace kostka::game {

// After the frame, so the put-away's closing event and a key X of this frame are in.
void napisTrybuOgnia::afterFrame() {
  Gun_Controller* bron = gameObject().componentInChildren<Gun_Controller>();
  GameObject* pierwszy = AmmoIcon1.get();
  GameObject* drugi = AmmoIcon2.get();
  if (!bron) {
    if (pierwszy) pierwszy->setActive(false);
    if (drugi) drugi->setActive(false);
    wRece_ = nullptr;
    return;
  }
  // While the same model stays out, its own rules switch the lines (key X).
  if (bron == wRece_) return;
  wRece_ = bron;
  const bool trybDrugi = bron->IsShotgun == 1 ? bron->SwitchToAlt2 : bron->SwitchToAlt1;
  if (pierwszy) pierwszy->setActive(!trybDrugi);
  if (drugi) drugi->setActive(trybDrugi);
}

KOSTKA_REGISTER(napisTrybuOgnia) {
  t.field("AmmoIcon1", &napisTrybuOgnia::AmmoIcon1);
  t.field("AmmoIcon2", &napisTrybuOgnia::AmmoIcon2);
}

}  // namespace kostka::game
