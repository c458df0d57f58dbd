/*
 * Carries the player from the menu into a match. started() subscribes to the network callbacks,
 * then starts the probe and the watchdog; the watchdog's connect leads to polaczonoZSerwerem,
 * which joins the lobby and has the nickname prepared. stworzNowyPokoj then asks for a room, and
 * entering one runs wszedlDoPokoju, which spawns the character and removes the menu. wMeczu_
 * decides what a lost connection means: in a match it leads to the statistics scene, before one
 * the watchdog simply connects again.
 */
#include "game/multiplayer/multi_connection.h"

#include <fmt/format.h>

#include "bridge/network.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/settings.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"
#include "platform/web/web_request.h"

namespace kostka::game {
namespace {

constexpr float kWysokoscWpisu = 70;

// An unknown mode gives null, and the list then keeps the text that the entry's template came
// with.
const char* etykietaTrybu(const std::string& m) {
  if (m == "0") return "CAPTURE THE FLAG";
  if (m == "1") return "TEAM DEATHMATCH";
  if (m == "2") return "SINGLE DEATHMATCH";
  return nullptr;
}

// The text label on the first child of an entry's child.
Label* etykietaWpisu(GameObject& wpis, int ktore) {
  // The entry's children are 0 for the room's name, 1 for the player count and 2 for the mode.
  // Only the upper end is checked, so ktore must not be negative.
  auto dzieci = wpis.transform().children();
  if (ktore >= int(dzieci.size())) return nullptr;
  auto wnuki = dzieci[size_t(ktore)]->children();
  return wnuki.empty() ? nullptr : wnuki[0]->gameObject().component<Label>();
}

}  // namespace

std::string adresSprawdzeniaPolaczenia() {
  std::string adres = settings::get("probe.url", "");
  if (!adres.empty()) return adres;
  std::string serwer = settings::get("room.server", "");
  if (serwer.empty()) return "";
  // The port of the room service is cut off, since the health page has its own: HOST:PORT becomes
  // HOST, and 7652 is added unless the setting says otherwise.
  if (serwer.find(':') != std::string::npos) serwer.resize(serwer.find(':'));
  return fmt::format("http://{}:{}/health", serwer, settings::getInt("room.http_port", 7652));
}

int resztaTykniec(Random& los) {
  // Stands for the system's tick count modulo 99: the engine's generator is seeded at random
  // in the window (and recorded) and fixed in scripts, so names vary between players and
  // scripted runs repeat. The game clock would give every new player the same name.
  return los.rangeInclusive(0, 98);
}

multi_connection::multi_connection() = default;
multi_connection::~multi_connection() = default;

Network& multi_connection::siec() const {
  return Network::of(world());
}

void multi_connection::started() {
  NetworkCallbacks cb;
  cb.connectedToMaster = [this] { polaczonoZSerwerem(); };
  cb.joinedRoom = [this] { wszedlDoPokoju(); };
  // A match that loses the room service ends at the statistics screen. The characters cannot
  // say so themselves: the objects of the room are gone with the connection.
  cb.disconnected = [this](const std::string&) { polaczenieUtracone(); };
  // A failed attempt in the menu also ends up here, but wMeczu_ is still false then, so nothing
  // happens and the watchdog tries again.
  cb.connectionFailed = [this](const std::string&) { polaczenieUtracone(); };
  // Joining the lobby and a failed random join need nothing here.
  siec().subscribe(*this, std::move(cb));
  // Both are started by the names registered at the end of the file, so the strings must stay the
  // same in both places.
  startRoutine("sprawdzPolaczenieNet");
  scheduleRepeating("sprawdz", 0, 1);
}

Routine multi_connection::sprawdzPolaczenieNet() {
  const std::string adres = adresSprawdzeniaPolaczenia();
  if (adres.empty()) co_return;  // the embedded service needs no internet
  www = std::make_unique<web::WebRequest>();
  www->start(adres);
  // The wait also ends if www is reset meanwhile, which is why the pointer is tested again before
  // its result is read.
  co_await until([this] { return !www || www->done(); });
  if (!www) co_return;
  // The result only sets the message. Connecting does not wait for the probe, and a successful
  // connection clears the label in sprawdzPolaczenie.
  if (Label* l = infoConn.get())
    l->text = www->error().empty() ? "" : "ERROR (001): NO INTERNET CONNECTION.";
  if (!www->error().empty())
    log::info("multiplayer: the connectivity probe of {} failed: {}", adres, www->error());
}

void multi_connection::sprawdz() {
  // Other states, an attempt under way among them, are left alone, so a tick does not start a
  // second connect over the first.
  if (siec().client().connectionState() == room::ConnectionState::Disconnected)
    startRoutine("polaczZSerwerem");
}

void multi_connection::pokazStan() {
  if (Label* l = status.get())
    l->text = std::string("CONNECTION STATE: ") + siec().client().connectionStateName();
}

Routine multi_connection::polaczZSerwerem() {
  // This only begins the connect; success and failure arrive through the callbacks set in
  // started().
  siec().client().connectUsingSettings(siec::kWersjaGry);
  pokazStan();
  co_await nextFrame();
}

void multi_connection::polaczonoZSerwerem() {
  pokazStan();
  startRoutine("sprawdzPolaczenie");
  siec().client().joinLobby();
}

Routine multi_connection::sprawdzPolaczenie() {
  while (siec().client().connectionState() != room::ConnectionState::Connected)
    co_await nextFrame();
  if (Label* l = infoConn.get()) l->text = "";
  if (GameObject* n = nick.get()) n->setActive(true);
  ProfileStore& profil = world().profile();
  if (InputField* pole = iField.get()) {
    // A stored nickname wins. A new player gets "quest" and a number from 0 to 98, such as
    // quest42, which is saved at once so that the next visit shows the same name.
    if (profil.has("nick")) {
      pole->setText(profil.getString("nick"));
    } else {
      pole->setText("quest" + std::to_string(resztaTykniec(world().random())));
      profil.setString("nick", pole->text);
    }
    siec().client().setPlayerName(pole->text);
  }
}

std::string multi_connection::trybZPrzelacznikow() const {
  // The order settles the case of several toggles being on: capture the flag comes first. The
  // strings are the values kept in the room's kTryb property, the same ones etykietaTrybu reads.
  if (captureTheFlag && captureTheFlag->isOn()) return "0";
  if (teamDeathMatch && teamDeathMatch->isOn()) return "1";
  if (singleDeathMatch && singleDeathMatch->isOn()) return "2";
  return "";
}

void multi_connection::stworzNowyPokoj() {
  room::RoomClient& klient = siec().client();
  // The field is read again because the player may have edited the name since sprawdzPolaczenie
  // filled it in.
  if (InputField* pole = iField.get()) {
    world().profile().setString("nick", pole->text);
    klient.setPlayerName(pole->text);
  }
  if (GameObject* n = nick.get()) n->setActive(false);
  if (InputField* p = polePokoju.get())
    p->setText("room" + std::to_string(resztaTykniec(world().random())));

  const std::string chciany = trybZPrzelacznikow();
  if (!chciany.empty()) {
    for (const room::RoomInfo& r : klient.roomList()) {
      // Rooms of another mode and full rooms are passed over. The return after joining matters:
      // without it the same click would also create a room.
      if (siec::tekst(r.properties, siec::kTryb) == chciany && r.playerCount != r.maxPlayers) {
        klient.joinRoom(r.name);
        return;
      }
    }
    // Reached only when no room fits, so joining an existing room leaves mode unchanged.
    mode = chciany;
  }
  // With no toggle on, the mode of the previous request (empty at first) is used.
  klient.createRoom(polePokoju ? polePokoju->text : "", siec::opcjePokoju(mode));
}

void multi_connection::sprawdzPokoje() {
  const room::RoomClient& klient = siec().client();
  if (klient.roomCount() == 0) {
    if (GameObject* i = infoText.get()) i->setActive(true);
    return;
  }
  GameObject* grid = siatka.get();
  if (!grid) return;
  // The list is rebuilt from nothing, so closed rooms disappear and no room is listed twice.
  for (Transform* dziecko : grid->transform().children()) world().destroy(dziecko->gameObject());
  auto wysokosc = [this](float h) {
    UiRect* r = listaPokoiRect.get();
    // With equal vertical anchors sizeDelta.y is the height itself; with stretched anchors it is
    // only a difference from the parent, so the full size has to be set instead.
    if (!r) return;
    // The width stays whatever the anchors make it.
    if (r->anchorMin.y == r->anchorMax.y)
      r->sizeDelta.y = h;
    else
      r->setSize({r->size().x, h});
  };
  wysokosc(kWysokoscWpisu);
  for (const room::RoomInfo& r : klient.roomList()) {
    GameObject* wpis = world().instantiate("danePokoju", Vec3(), Quat(), &grid->transform());
    if (!wpis) continue;
    if (Label* l = etykietaWpisu(*wpis, 0)) l->text = r.name;
    if (Label* l = etykietaWpisu(*wpis, 2))
      if (const char* e = etykietaTrybu(siec::tekst(r.properties, siec::kTryb))) l->text = e;
    if (Label* l = etykietaWpisu(*wpis, 1)) {
      l->text = fmt::format("{}/{}", r.playerCount, r.maxPlayers);
      // Red marks a full room. The comparison is with the constant that opcjePokoju gives each new
      // room as its limit, not with the room's own maxPlayers.
      l->color = r.playerCount == siec::kMaksGraczy ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1};
    }
    wpis->transform().setLocalScale({1, 1, 0});
  }
  // The content grows with the number of rooms: three rooms give 3 * 70 = 210.
  wysokosc(kWysokoscWpisu * float(klient.roomCount()));
}

void multi_connection::ustawNick() {}

void multi_connection::polaczenieUtracone() {
  if (!wMeczu_) return;
  // Cleared before the scene loads, so a second loss callback finds it false and does not load the
  // scene again.
  wMeczu_ = false;
  world().loadScene("stats");
}

void multi_connection::wszedlDoPokoju() {
  wMeczu_ = true;
  room::RoomClient& klient = siec().client();
  const std::string zapisany = world().profile().getString("nick");
  for (const room::Player& p : klient.players()) {
    // Scores are stored under the player's name, so two equal names would share one entry. The
    // local player is skipped, or the own name would count as a clash. The new name, such as
    // anna57 for anna, goes to the client only; the profile keeps the old one.
    if (p.name == zapisany && !p.isLocal) {
      // Once only; a clash with the new name is left as it is.
      klient.setPlayerName(zapisany + std::to_string(resztaTykniec(world().random())));
      break;
    }
  }
  if (!spawnPoints.empty()) {
    // The upper bound is exclusive, so four points give an index from 0 to 3. An empty slot spawns
    // at the origin, while an empty list creates no character.
    size_t i = size_t(world().random().range(0, int(spawnPoints.size())));
    GameObject* punkt = spawnPoints[i].get();
    siec::stworzPostac(siec(), punkt ? punkt->transform().position() : Vec3());
  }
  const std::string tryb = siec::tekst(klient.roomProperties(), siec::kTryb);
  // The bases stay only where flags are played for, so both deathmatch modes hide them.
  if ((tryb == "1" || tryb == "2") && bazy) bazy->setActive(false);
  if (GameObject* m = menuPanel.get()) world().destroy(*m);
  if (GameObject* c = camTitle.get()) world().destroy(*c);
}

KOSTKA_REGISTER(multi_connection) {
  t.field("status", &multi_connection::status);
  t.field("camTitle", &multi_connection::camTitle);
  t.field("menuPanel", &multi_connection::menuPanel);
  t.field("play", &multi_connection::play);
  t.field("postacieDoWyboru", &multi_connection::postacieDoWyboru);
  t.field("nick", &multi_connection::nick);
  t.field("roomPanel", &multi_connection::roomPanel);
  t.field("iField", &multi_connection::iField);
  t.field("polePokoju", &multi_connection::polePokoju);
  t.field("listaPokoiRect", &multi_connection::listaPokoiRect);
  t.field("siatka", &multi_connection::siatka);
  t.field("infoText", &multi_connection::infoText);
  t.field("infoConn", &multi_connection::infoConn);
  t.field("captureTheFlag", &multi_connection::captureTheFlag);
  t.field("teamDeathMatch", &multi_connection::teamDeathMatch);
  t.field("singleDeathMatch", &multi_connection::singleDeathMatch);
  t.field("mode", &multi_connection::mode);
  t.field("bazy", &multi_connection::bazy);
  t.field("spawnPoints", &multi_connection::spawnPoints);
  t.method("sprawdz", &multi_connection::sprawdz);
  t.method("stworzNowyPokoj", &multi_connection::stworzNowyPokoj);
  t.method("sprawdzPokoje", &multi_connection::sprawdzPokoje);
  t.method("ustawNick", &multi_connection::ustawNick);
  t.method("sprawdzPolaczenieNet", &multi_connection::sprawdzPolaczenieNet);
  t.method("polaczZSerwerem", &multi_connection::polaczZSerwerem);
  t.method("sprawdzPolaczenie", &multi_connection::sprawdzPolaczenie);
}

}  // namespace kostka::game
