#pragma once
// Removes its object a while after it appears: for one-shot effects (blood spray, flashes)
// that would otherwise pile up in the scene.
#include "engine/component.h"

namespace kostka::game {

class zniszczPoCzasie : public Component {
 public:
  float czas = 2;  // seconds from creation to removal

  void created() override;
};

}  // namespace kostka::game
