#pragma once
// The networked character of a match: one copy per player on every client. The owned copy
// reads the input and moves (the movement block shared with the single-player controller),
// loses health when hit, dies, credits the killer and leaves the match; the other copies show
// the other players from the character stream and are the targets the local weapons strike.
// Every copy drives the match clock label and shows points and results when the room's
// properties change.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/physics/character_capsule.h"
#include "game/core/trafienie.h"
#include "platform/net/value.h"

namespace kostka {
class AnimationController;
class BoxCollider;
class Camera;
class Label;
class NetworkView;
class ParticleEffect;
class Renderer;
}  // namespace kostka

namespace kostka::game {

class instalujDaneMulti;
class InRoomRoundTimer;

class mainCharacterCtrlMulti : public Component, public Trafialny {
 public:
  // Movement (shared with the single-player controller).
  Ref<CharacterCapsule> _rBody;
  float _speedMovement = 5;
  Ref<GameObject> mainCamera;  // not used: flight follows the main camera
  float rotateSpeed = 0;       // not used
  Ref<GameObject> skok;
  bool jetpackBool = false;
  Ref<GameObject> cameraDie;
  Ref<GameObject> UIGry;
  float yPos = 0;
  float wartoscPodskoku = 0;
  bool koniecSkoku = false;

  Ref<GameObject> carCtrl, carIn;
  Ref<GameObject> canvas;
  Ref<GameObject> cam;
  Ref<AnimationController> mojAnimator;
  Ref<GameObject> tabelaItemow2, tabelaItemow, tabelaItemowDolna;
  int mojaTex = 0;
  Ref<Renderer> ren;
  Ref<NetworkView> pv;
  Ref<GameObject> pc;
  int nazwaAnim = 0;
  Ref<instalujDaneMulti> gameCtrl;
  Ref<GameObject> wszystkieBronie;
  Ref<ParticleEffect> ps;
  int hpWartosc = 100;
  Ref<Label> hp;
  Ref<BoxCollider> bc;
  Ref<GameObject> nickname;
  Ref<Label> nicknameTxt;
  std::string nicknameStr;
  Ref<GameObject> pasekEnergii;
  Ref<GameObject> pasekEnergiiParent;
  Ref<GameObject> prawaReka;
  int rodzajFlagi = 0;
  int flagaAktywna = 3;
  Ref<GameObject> plusOne;
  net::Table wynik;
  Ref<GameObject> timeout;
  int SCORE = 5;
  float TIME = 300;
  Ref<Label> odliczanyCzas;
  std::vector<std::string> wyniki;
  std::vector<int> wynikiInt;
  Ref<GameObject> strzelanieZrobota, strzelanieZczolgu, robotObjsToDisable, celownik, joystick,
      touchpad, airplaneCtrls;
  bool wylacz = false;
  Ref<InRoomRoundTimer> timer;
  // Seconds of the spawn protection left on the owned copy: creatures' bites do nothing.
  float ochrona = 0;

  void started() override;
  void physicsStep(float dt) override;
  void frame(float dt) override;
  void bronZKlawisza();
  // The player's own character: this client steers it.
  bool mojaPostac() const;
  // The player leaves the match before its end: carried flags dropped, out of the room, and
  // on to the statistics screen, as after the match's end.
  void opuscMecz();

  // A local weapon struck another player's copy: the hit goes to its owner.
  SkutekTrafienia trafiony(const Trafienie& t) override;

  // Remote calls.
  void graczDostalOdInnegoGracza(int id);
  void graczDostalOdBota();
  void dostalZGranata();
  void zniszczColl(int idOfPlayer);
  void zniszczCollBot();
  void aktualnijStats();

  void restartLevel();
  Routine wrocDoMenu();
  Routine wylaczInfo();
  void podskok();
  void jetpack();
  Routine lecDoGory();

  // The character stream.
  void odebranoTex(int tex);
  void odebranoNick(const std::string& nick);
  void odebranoFlage(int flaga);
  void odebranoZdrowie(int zdrowie);
  int animDoWyslania();
  void odebranoAnim(int indeks);

  // The master's time refresh, once a second.
  void odswiezCzas();

  // Flags in hand (child 0 red, child 1 blue of the right hand).
  bool pokazujeFlage(int ktora) const;
  void pokazFlage(int ktora, bool widoczna);

 private:
  void pokazZdrowie();
  void smierc();
  void upuscFlagi();
  void wyjdzZPokoju();
  void wlaczEfekt();
  void wylaczEfekt();
  void zmienionoPokoj();
  void wynikJednego();
  void wynikDruzyn();
  void pokazWynik(const std::string& napis, Color kolor);
  void bezZwyciezcy();
  void punktNotka(const std::string& przedrostek, const std::string& kto, Color kolor);
  void podniesWygrane();
  void zwrocDoKamery(GameObject* nad, Vec3 skala, const Camera& kamera);
  void cialoJakTulow();

  bool wygranaPoliczona_ = false;
  bool bezHitBoxa_ = false;  // the hit box was removed (maybe before this copy started)
  // The name tag's and the health bar's sizes as the template gives them.
  Vec3 skalaNicku_{1, 1, 1}, skalaPaska_{1, 1, 1};
  bool tulowWidoczny_ = true;  // the body's renderer as the body's other pieces last followed it
};

}  // namespace kostka::game
