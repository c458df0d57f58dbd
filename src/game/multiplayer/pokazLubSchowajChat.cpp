#include "game/multiplayer/pokazLubSchowajChat.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/widgets.h"

namespace kostka::game {

void pokazLubSchowajChat::pokaz() {
  GameObject* panel = chat.get();
  if (!panel) return;
  const bool otwarty = panel->activeSelf();
  panel->setActive(!otwarty);
  if (Label* l = chatTxt.get()) l->text = otwarty ? "S\nH\nO\nW" : "H\nI\nD\nE";
  // The open panel's button stands at x = -90; the display's other panels test for it.
  transform().setLocalPosition({otwarty ? -605.0f : -90.0f, 242.09f, 0});
}

KOSTKA_REGISTER(pokazLubSchowajChat) {
  t.field("chat", &pokazLubSchowajChat::chat);
  t.field("chatTxt", &pokazLubSchowajChat::chatTxt);
  t.method("pokaz", &pokazLubSchowajChat::pokaz);
}

}  // namespace kostka::game
