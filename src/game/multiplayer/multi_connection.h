#pragma once
// The controller of the "Multiplayer" scene: probes the internet once, keeps the client
// connected to the room service (a watchdog once a second), gives the player a nickname,
// joins the first room of the chosen mode with a free place or founds one, lists the open
// rooms, and on entering a room creates the player's networked character at a random spawn
// point and removes the menu.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
class Random;
class InputField;
class Toggle;
class UiRect;
class Network;
namespace web {
class WebRequest;
}
}  // namespace kostka

namespace kostka::game {

class multi_connection : public Component {
 public:
  Ref<Label> status;
  Ref<GameObject> camTitle;
  Ref<GameObject> menuPanel;
  Ref<GameObject> play;
  Ref<GameObject> postacieDoWyboru;
  Ref<GameObject> nick;
  Ref<GameObject> roomPanel;
  Ref<InputField> iField;
  Ref<InputField> polePokoju;
  Ref<UiRect> listaPokoiRect;
  Ref<GameObject> siatka;
  Ref<GameObject> infoText;
  Ref<Label> infoConn;
  std::unique_ptr<web::WebRequest> www;
  Ref<Toggle> captureTheFlag;
  Ref<Toggle> teamDeathMatch;
  Ref<Toggle> singleDeathMatch;
  std::string mode;
  Ref<GameObject> bazy;
  std::vector<Ref<GameObject>> spawnPoints;

  multi_connection();
  ~multi_connection() override;
  void started() override;

  void sprawdz();
  void stworzNowyPokoj();
  void sprawdzPokoje();
  void ustawNick();
  Routine sprawdzPolaczenieNet();
  Routine polaczZSerwerem();
  Routine sprawdzPolaczenie();

 private:
  Network& siec() const;
  void polaczonoZSerwerem();
  void wszedlDoPokoju();
  void polaczenieUtracone();
  void pokazStan();
  std::string trybZPrzelacznikow() const;

  bool wMeczu_ = false;  // this scene has entered a room
};

// Where the connectivity probe goes: the setting "probe.url", else the room server's health
// page ("http://HOST:room.http_port/health"); empty while the game uses its embedded server,
// which needs no internet.
std::string adresSprawdzeniaPolaczenia();
// The remainder of the millisecond tick count divided by 99, as the nicknames use it.
int resztaTykniec(Random& los);

}  // namespace kostka::game
