#pragma once
// A capture-the-flag base (object named "red" or "blue"): a carrier who brings the other
// team's flag into the own base scores a point for the team. Only the carrier's own client
// scores.
#include "engine/component.h"

namespace kostka::game {

class dodajPunktMulti : public Component {
 public:
  void triggerEntered(Collider& other) override;
};

}  // namespace kostka::game
