#pragma once
// The chat's show/hide button: it hides or shows the chat panel and moves itself beside it.
#include "engine/component.h"

namespace kostka {
class Label;
}

namespace kostka::game {

class pokazLubSchowajChat : public Component {
 public:
  Ref<GameObject> chat;
  Ref<Label> chatTxt;

  void pokaz();
};

}  // namespace kostka::game
