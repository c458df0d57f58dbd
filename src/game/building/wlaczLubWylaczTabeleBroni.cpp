/*
 * Switches between four panels: tabela, the shop, the inventory and the player list. Opening one
 * closes the other three and hides the chat; closing it again brings the chat's button back.
 * Whether the chat was open is not stored here but read from where that button stands. The
 * inventory's own toggle also switches icon dragging and the touch area, and the player list is
 * filled from the room as it opens.
 */
#include "game/building/wlaczLubWylaczTabeleBroni.h"

#include <cmath>

#include "bridge/network.h"
#include "engine/reflection.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {

using globalData::dane;

namespace {

// A reference that is not set counts as closed.
bool otwarty(const Ref<GameObject>& o) {
  return o && o->activeSelf();
}

void pokaz(const Ref<GameObject>& o, bool widoczny) {
  if (GameObject* g = o.get()) g->setActive(widoczny);
}

}  // namespace

// The chat comes back only if it was open: its button stands at x = -90 while it is.
void wlaczLubWylaczTabeleBroni::przywrocChat() {
  // Hiding the chat does not move its button, so several restore and hide calls within one switch
  // still end in the right state. The test allows for rounding: x = -90.0005 is off by 0.0005 and
  // passes, x = 0 does not.
  if (chat && chatCd && std::fabs(chatCd->transform().localPosition().x + 90) < 1e-3f)
    chat->setActive(true);
  pokaz(chatCd, true);
}

// Without a chat the button is not touched either.
void wlaczLubWylaczTabeleBroni::ukryjChat() {
  if (!chat) return;
  chat->setActive(false);
  pokaz(chatCd, false);
}

void wlaczLubWylaczTabeleBroni::wlaczLubWylacz() {
  // There is no return here: with the shop open and tabela closed, the shop closes, the chat is
  // restored, and the code goes on to open tabela and hide the chat again.
  if (otwarty(tabelaSklepu)) {
    pokaz(tabelaSklepu, false);
    przywrocChat();
    pokaz(listaGraczy, false);
  }
  // Closed from here, the inventory keeps dragging on and the touch area hidden, as the other
  // panel toggles do.
  if (otwarty(tabelaInwentarza)) {
    pokaz(tabelaInwentarza, false);
    przywrocChat();
  }
  // The return makes this a toggle; without it the panel just closed would open again.
  if (otwarty(tabela)) {
    pokaz(tabela, false);
    przywrocChat();
    return;
  }
  pokaz(tabela, true);
  ukryjChat();
  pokaz(listaGraczy, false);
}

// The same steps as wlaczLubWylacz with the shop as the panel being flipped: the other two are
// closed first, and the shop's own state then decides between closing and opening.
void wlaczLubWylaczTabeleBroni::wlaczLubWylaczSklep() {
  if (otwarty(tabela)) {
    pokaz(tabela, false);
    przywrocChat();
  }
  if (otwarty(tabelaInwentarza)) {
    pokaz(tabelaInwentarza, false);
    przywrocChat();
  }
  if (otwarty(tabelaSklepu)) {
    pokaz(tabelaSklepu, false);
    przywrocChat();
    return;
  }
  pokaz(tabelaSklepu, true);
  ukryjChat();
  pokaz(listaGraczy, false);
}

void wlaczLubWylaczTabeleBroni::wlaczLubWylaczInwnetarz() {
  if (otwarty(tabelaSklepu)) {
    pokaz(tabelaSklepu, false);
    przywrocChat();
  }
  if (otwarty(tabela)) {
    pokaz(tabela, false);
    przywrocChat();
  }
  if (otwarty(tabelaInwentarza)) {
    pokaz(tabelaInwentarza, false);
    // Undoes what opening set: icons can no longer be dragged and the touch area returns.
    dane::of(world()).moznaPrzeciagac = false;
    pokaz(touchPad, true);
    przywrocChat();
    return;
  }
  pokaz(tabelaInwentarza, true);
  // systemDragAndDrop and systemDrop both check this flag, so icons can be moved between slots
  // once the inventory is opened here.
  dane::of(world()).moznaPrzeciagac = true;
  pokaz(touchPad, false);
  ukryjChat();
  pokaz(listaGraczy, false);
}

// The room's players, one row each from "daneGracza": the name, and the team in blue or red.
void wlaczLubWylaczTabeleBroni::wlaczLubWylaczListeGraczy() {
  // Closing the list shows the chat wherever its button stands, unlike przywrocChat.
  if (otwarty(listaGraczy)) {
    pokaz(listaGraczy, false);
    pokaz(chat, true);
    pokaz(chatCd, true);
    pokaz(tabelaInwentarza, false);
    pokaz(tabela, false);
    return;
  }
  pokaz(listaGraczy, true);
  pokaz(chat, false);
  pokaz(chatCd, false);
  pokaz(tabelaInwentarza, false);
  pokaz(tabela, false);
  pokaz(tabelaSklepu, false);
  GameObject* siatka = siatkaListyGraczy.get();
  if (!siatka) return;
  // The old rows go and new ones are made at each opening, so the list shows the players of that
  // moment; someone who joins later appears at the next opening.
  for (Transform* t : siatka->transform().children()) world().destroy(t->gameObject());
  const auto& gracze = Network::of(world()).client().players();
  // The content takes its height first: the rows are laid out in it as they come.
  Transform* rodzic = siatka->transform().parent();
  // A row takes 70 units of height and the width is kept: four players give 280.
  if (UiRect* r = rodzic ? rodzic->gameObject().component<UiRect>() : nullptr)
    r->setSize({r->size().x, 70.0f * float(gracze.size())});
  for (const room::Player& gracz : gracze) {
    GameObject* wpis = world().instantiate("daneGracza", {}, {}, &siatka->transform());
    if (!wpis) continue;
    wpis->transform().setLocalScale(Vec3::one());
    // The name's label sits on the first child of the row's first child, and the team colour on
    // the image of the second child. A row lacking one of them simply goes without that part.
    Transform* nazwa = wpis->transform().child(0);
    Transform* tekst = nazwa ? nazwa->child(0) : nullptr;
    if (Label* l = tekst ? tekst->gameObject().component<Label>() : nullptr) l->text = gracz.name;
    Transform* druzyna = wpis->transform().child(1);
    if (Image* i = druzyna ? druzyna->gameObject().component<Image>() : nullptr)
      i->color = siec::liczba(gracz.properties, siec::kKolorFlagi) != 0 ? Color{0, 0, 1, 1}
                                                                        : Color{1, 0, 0, 1};
  }
}

KOSTKA_REGISTER(wlaczLubWylaczTabeleBroni) {
  t.field("tabela", &wlaczLubWylaczTabeleBroni::tabela);
  t.field("tabelaSklepu", &wlaczLubWylaczTabeleBroni::tabelaSklepu);
  t.field("tabelaInwentarza", &wlaczLubWylaczTabeleBroni::tabelaInwentarza);
  t.field("touchPad", &wlaczLubWylaczTabeleBroni::touchPad);
  t.method("wlaczLubWylaczListeGraczy", &wlaczLubWylaczTabeleBroni::wlaczLubWylaczListeGraczy);
  t.field("chat", &wlaczLubWylaczTabeleBroni::chat);
  t.field("chatCd", &wlaczLubWylaczTabeleBroni::chatCd);
  t.field("listaGraczy", &wlaczLubWylaczTabeleBroni::listaGraczy);
  t.field("siatkaListyGraczy", &wlaczLubWylaczTabeleBroni::siatkaListyGraczy);
  t.method("wlaczLubWylacz", &wlaczLubWylaczTabeleBroni::wlaczLubWylacz);
  t.method("wlaczLubWylaczSklep", &wlaczLubWylaczTabeleBroni::wlaczLubWylaczSklep);
  t.method("wlaczLubWylaczInwnetarz", &wlaczLubWylaczTabeleBroni::wlaczLubWylaczInwnetarz);
}

}  // namespace kostka::game
