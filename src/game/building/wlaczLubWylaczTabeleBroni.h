#pragma once
// The display's panel buttons: the weapon choice panel, the shop and the inventory, of which at
// most one is open at a time, and the chat that gives way to them.
#include "engine/component.h"

namespace kostka::game {

class wlaczLubWylaczTabeleBroni : public Component {
 public:
  Ref<GameObject> tabela;            // the weapon choice panel
  Ref<GameObject> tabelaSklepu;      // the shop panel
  Ref<GameObject> tabelaInwentarza;  // the inventory panel
  Ref<GameObject> touchPad;          // the look-around touch area
  Ref<GameObject> chat;              // the chat panel; absent in single player
  Ref<GameObject> chatCd;            // the chat's show/hide button
  Ref<GameObject> listaGraczy;       // the player list panel
  Ref<GameObject> siatkaListyGraczy;

  void wlaczLubWylacz();
  void wlaczLubWylaczSklep();
  void wlaczLubWylaczInwnetarz();
  // The player list of a match.
  void wlaczLubWylaczListeGraczy();

 private:
  void przywrocChat();
  void ukryjChat();
};

}  // namespace kostka::game
