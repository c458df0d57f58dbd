#include "app/session_recorder.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/sim/engine_parts.h"
#include "app/sim/query.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/world.h"

namespace kostka::app {
namespace {

using sim::Json;

// What a replay checks every second: where the session is, where the player stands, and the
// player's health and coins.
const char* const kChecks[] = {"scene", "dane.postacGlowna.position", "dane.hpWartosc",
                               "profile:monety"};
// With 60 frames to a second of game time, checks come every second and the file is rewritten
// every 10 seconds.
constexpr int kCheckEvery = 60;   // frames
constexpr int kWriteEvery = 600;  // frames

Json point(float x, float y) {
  return Json::array({sim::floatJson(x), sim::floatJson(y)});
}

// A profile value in the script's form: a float with an integral value needs {"float": X}.
std::optional<Json> profileJson(const ProfileStore::Stored& v) {
  if (auto i = std::get_if<int>(&v)) return Json(*i);
  if (auto s = std::get_if<std::string>(&v)) return Json(*s);
  float f = std::get<float>(v);
  // Must come before the floor test: infinity equals its own floor and would pass as an integral
  // value. The empty result makes start() leave the key out with a warning.
  if (!std::isfinite(f)) return std::nullopt;
  if (std::floor(f) == f) return Json{{"float", sim::floatJson(f)}};
  return sim::floatJson(f);
}

}  // namespace

bool SessionRecorder::open(const std::string& file, bool checks, std::string& error) {
  // Said at once, before the session is played, and without touching FILE: an earlier
  // recording there stays until this session has something to put in its place. The file is
  // written through a temporary one beside it and renamed, which would put a regular file in
  // the place of a pipe or a device, so only a regular file (or none yet) is taken.
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = fmt::format("cannot write the recording '{}': it is not a regular file", file);
    return false;
  }
  // Through a link, the file it names is the one replaced.
  std::string target = file;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)))
    if (auto resolved = std::filesystem::canonical(file, ec); !ec) target = resolved.string();
  const std::string temporary = target + ".part";
  {
    std::ofstream probe(temporary, std::ios::binary | std::ios::trunc);
    if (!probe) {
      error = fmt::format("cannot write the recording '{}': {}", file, std::strerror(errno));
      return false;
    }
  }
  std::filesystem::remove(temporary, ec);
  file_ = target;
  checks_ = checks;
  return true;
}

void SessionRecorder::start(uint64_t seed, const ProfileStore& profile, float screenWidth,
                            float screenHeight) {
  seed_ = seed;
  // The size written in the script's head; screen() compares against it, so only a later change
  // becomes a step.
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  for (const std::string& key : profile.keys()) {
    if (auto v = profileJson(*profile.find(key)))
      profile_[key] = *v;
    else
      log::warning("recording: profile key '{}' holds no number a script can give; left out", key);
  }
}

void SessionRecorder::step(Json s) {
  // Pending frames go in ahead of the new step, so the replay reaches this event at the same
  // frame. An event after 12 idle frames gives {"frames": 12} and then the event.
  flushFrames();
  steps_.push_back(std::move(s));
}

void SessionRecorder::flushFrames() {
  // Several events before the same frame follow each other with no empty frames step between them.
  if (unrecorded_ == 0) return;
  steps_.push_back(Json{{"frames", unrecorded_}});
  unrecorded_ = 0;
}

void SessionRecorder::fed(const FedInput& e) {
  if (!active()) return;
  using K = FedInput::Kind;
  auto pointer = [&](const char* state) {
    Json s{{"pointer", state}, {"at", point(e.x, e.y)}};
    // Id and button are written only when they are not 0, so a step without them stands for 0.
    if (e.id != 0) s["id"] = e.id;
    if (e.button != 0) s["button"] = e.button;
    step(std::move(s));
  };
  switch (e.kind) {
    case K::KeyDown:
    case K::KeyUp:
      step(Json{{"key", e.name}, {"state", e.kind == K::KeyDown ? "down" : "up"}});
      break;
    case K::MouseButton:
      step(Json{{"mouse", e.button}, {"state", e.down ? "down" : "up"}});
      break;
    case K::MouseMove:
      step(Json{{"mouse_move", point(e.x, e.y)}});
      break;
    case K::Scroll:
      step(Json{{"scroll", sim::floatJson(e.x)}});
      break;
    case K::Text:
      if (!e.name.empty()) step(Json{{"text", e.name}});
      break;
    case K::PointerDown:
      pointer("down");
      break;
    case K::PointerMove:
      pointer("move");
      break;
    case K::PointerUp:
      pointer("up");
      break;
    case K::Axis:
      step(Json{{"axis", Json{{e.name, sim::floatJson(e.x)}}}});
      break;
  }
}

void SessionRecorder::screen(float width, float height) {
  // An unchanged size adds nothing, so this can be called after every batch of events.
  if (!active() || (width == screenWidth_ && height == screenHeight_)) return;
  screenWidth_ = width;
  screenHeight_ = height;
  step(Json{{"screen", Json::array({int(width), int(height)})}});
}

void SessionRecorder::frameDone(World& world) {
  if (!active()) return;
  ++frame_;
  ++unrecorded_;
  // Only the last name is compared, so going from A to B and back lists A, B, A in the
  // description.
  if (scenesSeen_.empty() || scenesSeen_.back() != world.sceneName())
    scenesSeen_.push_back(world.sceneName());
  // Checks run before the write: at frame 600 both are due, and the file then includes that
  // frame's checks.
  if (checks_ && frame_ % kCheckEvery == 0) check(world);
  if (frame_ % kWriteEvery == 0) {
    std::string error;
    // A failed write doesn't stop the recording. The steps stay in memory and the next attempt,
    // 600 frames later, writes them all.
    if (!write(error)) log::once(log::Level::Error, error);
  }
}

void SessionRecorder::check(World& world) {
  // Values are read through the same evaluator and hooks as the script queries, so what is
  // expected here has the form a replay computes.
  sim::Evaluator evaluator(world, sim::queryHooks());
  Json dump = Json::array();
  Json expect = Json::object();
  for (const char* text : kChecks) {
    sim::Result r;
    try {
      r = evaluator.evaluate(sim::parseQuery(text));
    } catch (const sim::ScriptError&) {
      continue;  // content without such a target: nothing to check
    }
    dump.push_back(text);
    // An empty result is expected as null, which keeps the check in place for a value that is
    // missing at this moment.
    expect[text] = r ? *r : Json(nullptr);
  }
  if (dump.empty()) return;
  step(Json{{"dump", std::move(dump)}});
  step(Json{{"expect", std::move(expect)}});
}

bool SessionRecorder::write(std::string& error) {
  if (!recorded()) return true;  // an earlier recording stays
  std::string scenes;
  for (const std::string& s : scenesSeen_) scenes += (scenes.empty() ? "" : ", ") + s;
  Json head = Json::object();
  head["description"] = fmt::format(
      "A play session recorded in the game window: {} frames{}{}. Only this client's input is "
      "recorded: in a multiplayer match the other players and the server are not part of the "
      "replay.",
      frame_, scenes.empty() ? "" : ", scenes ", scenes);
  if (!scene_.empty()) head["scene"] = scene_;
  head["seed"] = seed_;
  if (screenWidth_ > 0) head["screen"] = Json::array({int(screenWidth_), int(screenHeight_)});
  head["profile"] = profile_;

  // One step a line, so that a recording reads (and differs) line by line.
  std::string text = head.dump();
  text.pop_back();
  text += ",\n\"steps\": [";
  bool first = true;
  auto line = [&](const Json& s) {
    text += first ? "\n  " : ",\n  ";
    text += s.dump();
    first = false;
  };
  for (const Json& s : steps_) line(s);
  if (unrecorded_ > 0) line(Json{{"frames", unrecorded_}});
  text += "\n]}\n";

  // Through a temporary file: a crash while writing keeps the last whole recording.
  std::string temporary = file_ + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) {
      error = fmt::format("cannot write the recording '{}': {}", file_, std::strerror(errno));
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file_, ec);
  if (ec) {
    error = fmt::format("cannot write the recording '{}': {}", file_, ec.message());
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace kostka::app
