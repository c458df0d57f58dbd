/*
 * Lets scenario scripts drive and observe the engine through registered names. Frame methods copy
 * input, camera rays and the chat connection into fields, while the callable methods either change
 * fields or pass a request on to the profile, sound, log, animator or stdout. A probe may also
 * publish itself in the static state of stan, where scripts reach it without knowing its object.
 */
#include "probes.h"

#include <cstdio>

#include "engine/game_object.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/settings.h"
#include "engine/ui/input.h"
#include "engine/world.h"

namespace kostka::testing {

int stan::punkty = 0;
std::string stan::nazwa;
Ref<GameObject> stan::gracz;
Ref<simProbe> stan::sonda;

// Creates the client that frame uses without a check, so this has to run first.
void chatProbe::started() {
  client_ = std::make_unique<chat::ChatClient>(*this);
  client_->connect(chat::configuredAppId(), "1", "sonda");
}

void chatProbe::frame(float) {
  // Serviced before the state is read, so a connection lost in this call is retried in the same
  // frame.
  client_->service();
  if (client_->state() == chat::ChatState::Disconnected)
    client_->connect(chat::configuredAppId(), "1", "sonda");
  polaczony = client_->canChat();
}

KOSTKA_REGISTER(chatProbe) {
  t.field("polaczony", &chatProbe::polaczony);
}

void simProbe::started() {
  // napis doubles as a switch and must be set before the probe starts. If several probes hold
  // "start", the last one to start is the one published.
  if (napis == "start") {
    stan::gracz = &gameObject();
    stan::sonda = this;
  }
}

void simProbe::frame(float) {
  ++klatki;
  // Holding R for three frames adds 1 to wcisniecia but 3 to trzymane.
  if (input(world()).keyPressed("R")) ++wcisniecia;
  if (input(world()).key("R")) ++trzymane;
  if (input(world()).mousePressed(0)) ++myszy;
  ruchX += input(world()).axis("Mouse X");
  poziomo = input(world()).axis("Horizontal");
  bool touching = input(world()).touchCount() > 0;
  // True only on the frame a touch begins, so dragging or adding a second finger leaves the ray
  // alone. Without a main camera the old ray stays.
  if (touching && !touching_)
    if (Camera* cam = Camera::main(world())) {
      ScreenRay r = cam->screenPointToRay(input(world()).pointerPosition());
      promienStart = r.origin;
      promienKierunek = r.direction;
    }
  // Updated even when no camera was found, so that touch is not tried again later.
  touching_ = touching;
}

void simProbe::ustaw(std::string s, float f, bool b, Vec3 v) {
  napis = std::move(s);
  predkosc = f;
  flaga = b;
  cel = v;
}

void simProbe::losuj() {
  licznik = world().random().rangeInclusive(0, 1000000);
}

void simProbe::zapisz(std::string key, int value) {
  world().profile().setInt(key, value);
}

void simProbe::zagraj(int sound) {
  noteGameSound(world(), sound);
}

void simProbe::loguj(std::string line) {
  // The line is an argument, not the format, so braces in it are logged as they are.
  log::info("{}", line);
}

void simProbe::animuj(std::string parameter, bool value) {
  // An object without the component ignores the call.
  if (auto* a = gameObject().component<AnimationController>()) a->setBool(parameter, value);
}

void simProbe::graj() {
  if (auto* a = gameObject().component<AudioSource>()) a->play();
}

void simProbe::ustawienie(std::string name) {
  // An unset name gives "(none)", which a script can tell from an empty value.
  napis = settings::get(name, "(none)");
}

void simProbe::drukuj(std::string line) {
  std::printf("%s\n", line.c_str());
}

// Scripts use these strings, so renaming one breaks them even if the member keeps its name.
KOSTKA_REGISTER(simProbe) {
  t.field("licznik", &simProbe::licznik);
  t.field("predkosc", &simProbe::predkosc);
  t.field("napis", &simProbe::napis);
  t.field("flaga", &simProbe::flaga);
  t.field("cel", &simProbe::cel);
  t.field("obiekt", &simProbe::obiekt);
  t.field("partner", &simProbe::partner);
  t.field("lista", &simProbe::lista);
  t.field("klatki", &simProbe::klatki);
  t.field("wcisniecia", &simProbe::wcisniecia);
  t.field("trzymane", &simProbe::trzymane);
  t.field("myszy", &simProbe::myszy);
  t.field("ruchX", &simProbe::ruchX);
  t.field("poziomo", &simProbe::poziomo);
  t.field("promienStart", &simProbe::promienStart);
  t.field("promienKierunek", &simProbe::promienKierunek);
  t.field("zdarzenia", &simProbe::zdarzenia);
  t.method("dodaj", &simProbe::dodaj);
  t.method("ustaw", &simProbe::ustaw);
  t.method("wskaz", &simProbe::wskaz);
  t.method("polacz", &simProbe::polacz);
  t.method("losuj", &simProbe::losuj);
  t.method("zapisz", &simProbe::zapisz);
  t.method("zagraj", &simProbe::zagraj);
  t.method("loguj", &simProbe::loguj);
  t.method("animuj", &simProbe::animuj);
  t.method("graj", &simProbe::graj);
  t.method("ustawienie", &simProbe::ustawienie);
  t.method("drukuj", &simProbe::drukuj);
}

KOSTKA_REGISTER_GLOBAL(stan) {
  t.field("punkty", &stan::punkty);
  t.field("nazwa", &stan::nazwa);
  t.field("gracz", &stan::gracz);
  t.field("sonda", &stan::sonda);
  t.method("dodajPunkty", &stan::dodajPunkty);
}

}  // namespace kostka::testing
