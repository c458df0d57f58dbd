#pragma once
// One entry of the lobby's room list: its button joins the room that the entry names.
#include "engine/component.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class polaczZdanymPokojem : public Component {
 public:
  Ref<Label> nazwaPokoju;

  void polacz();
};

}  // namespace kostka::game
