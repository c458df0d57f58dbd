#pragma once
// Small components and a global target for the scenario runner's own tests: they record what
// the runner made happen (calls, fields, input, UI events, camera rays) where scripts can read
// it back.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object_ref.h"
#include "platform/chat/chat_client.h"

namespace kostka::testing {

// A chat client of its own on the configured chat service: says whether it is connected, and
// connects again whenever it has lost the service.
class chatProbe : public Component, public chat::ChatListener {
 public:
  bool polaczony = false;
  void started() override;
  void frame(float dt) override;

 private:
  std::unique_ptr<chat::ChatClient> client_;
};

class simProbe : public Component {
 public:
  int licznik = 0;
  float predkosc = 1.5f;
  std::string napis;
  bool flaga = false;
  Vec3 cel;
  Ref<GameObject> obiekt;
  Ref<simProbe> partner;
  std::vector<int> lista;

  // What the probe saw.
  int klatki = 0;                      // frames
  int wcisniecia = 0;                  // frames on which R went down
  int trzymane = 0;                    // frames with R held
  int myszy = 0;                       // frames on which mouse button 0 went down
  float ruchX = 0;                     // the "Mouse X" axis, summed
  float poziomo = 0;                   // the "Horizontal" axis of the last frame
  std::vector<std::string> zdarzenia;  // UI events on this object, in order
  Vec3 promienStart, promienKierunek;  // the main camera's ray through the last touch

  void started() override;
  void frame(float dt) override;

  void dodaj(int n) { licznik += n; }
  void ustaw(std::string s, float f, bool b, Vec3 v);
  void wskaz(Ref<GameObject> o) { obiekt = o; }
  void polacz(Ref<simProbe> p) { partner = p; }
  void losuj();
  void zapisz(std::string key, int value);
  void zagraj(int sound);
  void loguj(std::string line);
  void animuj(std::string parameter, bool value);
  void graj();
  void ustawienie(std::string name);  // napis = the setting's value
  void drukuj(std::string line);      // prints to stdout, as careless code might

  void pointerDown(const PointerEvent&) override { zdarzenia.push_back("down"); }
  void pointerUp(const PointerEvent&) override { zdarzenia.push_back("up"); }
  void pointerClicked(const PointerEvent&) override { zdarzenia.push_back("click"); }
  void dragBegan(const PointerEvent&) override { zdarzenia.push_back("dragBegan"); }
  void dropped(const PointerEvent&) override { zdarzenia.push_back("dropped"); }
  void dragEnded(const PointerEvent&) override { zdarzenia.push_back("dragEnded"); }

 private:
  bool touching_ = false;
};

// The test content's global state.
struct stan {
  static int punkty;
  static std::string nazwa;
  static Ref<GameObject> gracz;
  static Ref<simProbe> sonda;
  static void dodajPunkty(int n) { punkty += n; }
};

}  // namespace kostka::testing
