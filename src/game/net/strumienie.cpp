// The replication streams of the game's components, one description each: the owner writes
// the values in this order and every other copy reads them back in the same order.
#include "bridge/stream_description.h"
#include "game/core/instalujDaneMulti.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"

namespace kostka::game {

// The character stream: skin, nickname, team, flags in hand, animation, health.
KOSTKA_REGISTER_STREAM(mainCharacterCtrlMulti) {
  s.value("mojaTex", &mainCharacterCtrlMulti::mojaTex, &mainCharacterCtrlMulti::odebranoTex);
  s.value("nicknameStr", &mainCharacterCtrlMulti::nicknameStr,
          &mainCharacterCtrlMulti::odebranoNick);
  s.value("rodzajFlagi", &mainCharacterCtrlMulti::rodzajFlagi);
  s.value("flagaAktywna", &mainCharacterCtrlMulti::flagaAktywna,
          &mainCharacterCtrlMulti::odebranoFlage);
  s.computed("nazwaAnim", &mainCharacterCtrlMulti::animDoWyslania,
             &mainCharacterCtrlMulti::odebranoAnim);
  // Added later: clients from before it neither send nor read it.
  s.optional("hpWartosc", &mainCharacterCtrlMulti::hpWartosc,
             &mainCharacterCtrlMulti::odebranoZdrowie);
}

// The weapon stream: the owner's selected weapon; the others show that weapon alone.
KOSTKA_REGISTER_STREAM(instalujDaneMulti) {
  s.value("nazwaWybranejBroni", &instalujDaneMulti::nazwaWybranejBroni,
          &instalujDaneMulti::odebranoBron);
}

}  // namespace kostka::game
