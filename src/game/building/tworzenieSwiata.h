#pragma once
// The single-player builder on the building surface: a short tap places the piece chosen in the
// inventory's bottom bar where the tap's ray meets the world, a press held for half a second
// removes the placed piece under it and drops a pick-up that gives it back. A press that turns
// into a look-around drag does neither. A tap that places nothing says why on the display, and
// a piece that would stand where the player is is refused, so the player is never shoved.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/media/audio.h"

namespace kostka {
class Toggle;
}

namespace kostka::game {

class komunikat;

class tworzenieSwiata : public Component {
 public:
  std::vector<Ref<Toggle>> toggles;  // the bottom bar's slots; the one that is on is chosen
  Ref<GameObject> swiat;             // the world container placed pieces go under
  Ref<AudioSource> aSource;
  std::vector<AudioClip> aClips;  // [0] placed, [1] removed
  std::vector<Vec3> wierzcholki = std::vector<Vec3>(3);
  Ref<komunikat> komunikatBudowania;  // the display's notice of a tap that placed nothing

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
  Ref<GameObject> proxy;
  Vec3 wNajbliszy;
  Ref<GameObject> hitTransform;

 private:
  void postaw(Vec3 punktEkranu);
  void zagraj(size_t klip);
  void powiedz(const char* tekst);

  Vec3 punktNacisku_;  // where the press being timed went down
};

}  // namespace kostka::game
