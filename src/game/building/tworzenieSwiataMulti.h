#pragma once
// The builder of a match: the single-player builder's rules, with pieces placed and removed for
// every client through the room service. Only the local player's own character keeps its
// builder; who owns a placed piece decides whether its removal drops a pick-up.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"

namespace kostka {
class NetworkView;
class Toggle;
}  // namespace kostka

namespace kostka::game {

class tworzenieSwiataMulti : public Component {
 public:
  std::vector<Ref<Toggle>> toggles;  // the bottom bar's slots; the one that is on is chosen
  Ref<GameObject> swiat;             // pieces placed on another piece go under it
  Ref<AudioSource> aSource;
  std::vector<AudioClip> aClips;  // [0] placed, [1] removed
  std::vector<Vec3> wierzcholki = std::vector<Vec3>(3);
  Ref<GameObject> obrotItemu;     // the rotation panel (the same object as dane.obrotItemu)
  Ref<GameObject> stworzonyItem;  // the piece just placed, for the rotation panel

  void created() override;
  void started() override;
  void frame(float dt) override;
  void pointerDown(const PointerEvent& e) override;
  void pointerUp(const PointerEvent& e) override;

  void zniszczDanyKlocek();
  void przestanNiszczyc();

  // Working state, registered so that tools can read it.
  std::string nazwaSzescianu;
  float czas = 0;
  bool odliczajCzas = false;
  bool zniszczKlocek = false;

 private:
  void postaw(Vec3 punktEkranu);
  void zagraj(size_t klip);
  void upuscZebranie(GameObject& trafiony);

  Vec3 punktNacisku_;
  Ref<NetworkView> pv_;  // the character's view, found while the builder still hangs below it
};

}  // namespace kostka::game
