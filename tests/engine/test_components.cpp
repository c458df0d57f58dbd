/*
 * Defines the journal the Recorders share and registers Recorder's fields and methods by name,
 * which lets scene files, scheduled calls and calls by name reach them.
 */
#include "test_components.h"

namespace kostka::testing {

std::vector<std::string>& journal() {
  // Built on the first call, so it exists by the time a Recorder makes its first note.
  static std::vector<std::string> j;
  return j;
}

KOSTKA_REGISTER(Recorder) {
  t.field("label", &Recorder::label);
  t.field("counter", &Recorder::counter);
  t.field("speed", &Recorder::speed);
  t.field("target", &Recorder::target);
  t.field("names", &Recorder::names);
  t.field("spawn", &Recorder::spawn);
  t.field("mood", &Recorder::mood);
  t.method("tick", &Recorder::tick);
  t.method("tock", &Recorder::tock);
  t.method("add", &Recorder::add);
  t.method("stopTicking", &Recorder::stopTicking);
  t.method("selfCancel", &Recorder::selfCancel);
  t.method("scheduleTock", &Recorder::scheduleTock);
  t.method("waitFrames", &Recorder::waitFrames);
}

}  // namespace kostka::testing
