#pragma once
// Grants every ownership request of another player at once, and logs it.
#include "engine/component.h"

namespace kostka::game {

class transferOwnershipNet : public Component {
 public:
  void started() override;
};

}  // namespace kostka::game
