/*
 * Hooks and methods of a Recorder append "label:what" to one shared journal, so call order across
 * components can be compared as plain strings. The fields cover the kinds a scene file fills:
 * text, numbers, references, lists, templates and an enumeration.
 */
#pragma once
// Small components for the engine's own tests: they record what the engine did to them.
#include <string>
#include <vector>

#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::testing {

// The calls seen, in order, across every Recorder.
std::vector<std::string>& journal();

enum class Mood { Calm, Busy, Angry };

class Recorder : public Component {
 public:
  std::string label = "r";
  int counter = 0;
  float speed = 1.5f;
  Ref<GameObject> target;
  std::vector<std::string> names;
  TemplateRef spawn;
  Mood mood = Mood::Calm;

  void created() override { note("created"); }
  void activated() override { note("activated"); }
  void started() override { note("started"); }
  void deactivated() override { note("deactivated"); }
  void destroyed() override { note("destroyed"); }

  void tick() { note("tick"); }
  void tock() { note("tock"); }
  void add(int n) { counter += n; }
  void stopTicking() {
    note("stopTicking");
    cancelScheduled("tick");
  }
  void selfCancel() {
    note("selfCancel");
    cancelScheduled("selfCancel");
  }
  void scheduleTock() {
    note("scheduleTock");
    schedule("tock", 0);
  }
  // Goes through three kinds of wait, with a note after each: the next frame, half a second, then
  // a condition that add() can satisfy.
  Routine waitFrames() {
    note("w0");
    co_await nextFrame();
    note("w1");
    co_await seconds(0.5f);
    note("w2");
    co_await until([this] { return counter >= 3; });
    note("w3");
  }

  void note(const std::string& what) { journal().push_back(label + ":" + what); }
};

}  // namespace kostka::testing

// Keep the names in Mood's order: a name's position is its number.
template <>
struct kostka::EnumNames<kostka::testing::Mood> {
  static std::vector<std::string> names() { return {"Calm", "Busy", "Angry"}; }
};
