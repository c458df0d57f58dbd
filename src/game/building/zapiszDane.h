#pragma once
// On the world container: saves its children (the placed pieces) to the profile, and shortly
// after the scene starts recreates the saved ones in their place, then lets the player move
// and draws the loaded world as static geometry. A save is confirmed, or its failure told, by a
// notice on the display.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class komunikat;

class zapiszDane : public Component {
 public:
  static constexpr float kOpoznienieWczytania = 1;
  static constexpr float kOpoznieniePoWczytaniu = 1.5f;

  void started() override;

  void zapiszDanePolozenie();
  void zaladujDane();
  void infoUpdate();
  // Recreates record i, named `nazwa`, under the container; false when the record is unusable.
  bool zaladujDanySzescian(std::string nazwa, int i);

  // Working state, registered so that tools can read it.
  float x = 0, y = 0, z = 0;
  std::string rS;
  std::vector<Ref<GameObject>> gos;
  Ref<komunikat> komunikatZapisu;  // the display's notice of a save
};

}  // namespace kostka::game
