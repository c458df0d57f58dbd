#pragma once
// The yard's MENU button: leaving with building that was never saved asks first. The first tap
// shows a notice that the building is not saved; a second tap while it shows leaves (and drops
// the unsaved pieces, as before), SAVE in between saves them and the next tap leaves at once.
// With nothing changed since the last save (or since the yard opened) MENU leaves at once.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "game/building/zapisSwiata.h"

namespace kostka::game {

class komunikat;
class wczytajScene;

class wyjscieBezZapisu : public Component {
 public:
  static constexpr float kCzasOstrzezenia = 3;  // seconds the second tap may come in
  static constexpr const char* kOstrzezenie = "NOT SAVED! TAP MENU AGAIN TO LEAVE";

  Ref<GameObject> swiat;  // the world container, with its zapiszDane
  Ref<komunikat> komunikatWyjscia;
  Ref<wczytajScene> wyjscie;  // the way to the menu

  void started() override;
  void frame(float dt) override;

  void wyjdz();
  // The pieces under the world container differ from the saved world (or, with none saved,
  // from the yard as it opened).
  bool zmieniony() const;

  float pozostalo = 0;  // seconds the warning still holds

 private:
  std::vector<zapisSwiata::Rekord> naPoczatku_;  // the yard as it opened, when nothing is saved
};

}  // namespace kostka::game
