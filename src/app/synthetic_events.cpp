/*
 * Turns a JSON list of scripted input into SDL events and feeds them to SDL's queue as the game
 * frames pass. Loading checks and converts the whole list before anything is played, then sorts it
 * by frame. Playback walks that sorted list with a cursor that only moves forward, so loading must
 * come first. The window id is filled in at playback, because the window opens after loading.
 */
#include "app/synthetic_events.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/resources.h"

namespace kostka::app {
namespace {

using nlohmann::json;

// Carries only what is wrong with an entry; load() catches it and puts the file and the entry's
// number in front.
struct Bad {
  std::string what;
};

bool down(const json& e) {
  if (!e.contains("state") || !e["state"].is_string()) throw Bad{"needs \"state\""};
  std::string s = e["state"].get<std::string>();
  if (s != "down" && s != "up") throw Bad{"\"state\" must be \"down\" or \"up\""};
  return s == "down";
}

// A missing key becomes a JSON null, which fails the array test and so gets the same message as a
// malformed pair.
std::pair<float, float> pair(const json& e, const char* key) {
  const json& p = e.contains(key) ? e[key] : json();
  if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
    throw Bad{fmt::format("\"{}\" must be [x, y]", key)};
  return {p[0].get<float>(), p[1].get<float>()};
}

// The first key found in this order decides the kind: an entry with both "key" and "text" becomes
// a key event.
SDL_Event event(const json& e) {
  SDL_Event ev;
  // Fields that no branch sets must read as zero, not as leftover stack bytes.
  std::memset(&ev, 0, sizeof ev);
  if (e.contains("key")) {
    if (!e["key"].is_string()) throw Bad{"\"key\" must be an SDL key name"};
    SDL_Keycode k = SDL_GetKeyFromName(e["key"].get<std::string>().c_str());
    if (k == SDLK_UNKNOWN) throw Bad{"unknown key " + e["key"].dump()};
    ev.type = down(e) ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = ev.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = k;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(k);
  } else if (e.contains("mouse")) {
    std::string b = e["mouse"].is_string() ? e["mouse"].get<std::string>() : "";
    Uint8 button = b == "left"     ? SDL_BUTTON_LEFT
                   : b == "right"  ? SDL_BUTTON_RIGHT
                   : b == "middle" ? SDL_BUTTON_MIDDLE
                                   : 0;
    if (!button) throw Bad{"\"mouse\" must be \"left\", \"right\" or \"middle\""};
    ev.type = down(e) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = button;
    ev.button.state = ev.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    auto [x, y] = pair(e, "at");
    // Fractions are cut off: 640.7 becomes 640.
    ev.button.x = int(x);
    ev.button.y = int(y);
  } else if (e.contains("mouse_motion")) {
    ev.type = SDL_MOUSEMOTION;
    auto [x, y] = pair(e, "mouse_motion");
    auto [dx, dy] = pair(e, "rel");
    ev.motion.x = int(x);
    ev.motion.y = int(y);
    ev.motion.xrel = int(dx);
    ev.motion.yrel = int(dy);
  } else if (e.contains("finger")) {
    if (!e["finger"].is_number_integer()) throw Bad{"\"finger\" must be a whole number"};
    // Fingers have a third state, "motion", which down() would refuse, so the state is read here.
    std::string s =
        e.contains("state") && e["state"].is_string() ? e["state"].get<std::string>() : "";
    ev.type = s == "down"     ? SDL_FINGERDOWN
              : s == "up"     ? SDL_FINGERUP
              : s == "motion" ? SDL_FINGERMOTION
                              : 0;
    if (!ev.type) throw Bad{"\"state\" must be \"down\", \"motion\" or \"up\""};
    ev.tfinger.fingerId = e["finger"].get<int64_t>();
    auto [x, y] = pair(e, "at");
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    ev.tfinger.pressure = 1;
  } else if (e.contains("text")) {
    // The limit counts UTF-8 bytes, not letters, and leaves room for the terminating zero copied
    // below.
    if (!e["text"].is_string() || e["text"].get<std::string>().size() >= sizeof ev.text.text)
      throw Bad{"\"text\" must be a short text"};
    ev.type = SDL_TEXTINPUT;
    std::string t = e["text"].get<std::string>();
    std::memcpy(ev.text.text, t.c_str(), t.size() + 1);
  } else if (e.contains("quit")) {
    ev.type = SDL_QUIT;
  } else {
    throw Bad{
        "expected one of \"key\", \"mouse\", \"mouse_motion\", \"finger\", \"text\", \"quit\""};
  }
  return ev;
}

}  // namespace

bool SyntheticEvents::load(const std::string& file, std::string& error) {
  std::string text;
  json j;
  if (!readFile(file, text)) {
    error = fmt::format("{}: cannot read the events", file);
    return false;
  }
  if (!parseJson(text, j, error)) {
    error = fmt::format("{}: {}", file, error);
    return false;
  }
  if (!j.is_array()) {
    error = fmt::format("{}: expected a list of events", file);
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    const json& e = j[i];
    try {
      // Negative and fractional frame numbers are refused here.
      if (!e.is_object() || !e.contains("frame") || !e["frame"].is_number_unsigned())
        throw Bad{"needs \"frame\": a frame number"};
      entries_.push_back({e["frame"].get<int64_t>(), event(e)});
    } catch (const Bad& b) {
      error = fmt::format("{}: event {}: {}", file, i + 1, b.what);
      return false;
    }
  }
  // Entries may stand in any order in the file. A stable sort keeps those of one frame as written,
  // so a press stays ahead of its release.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  return true;
}

void SyntheticEvents::pushDue(int64_t frame, SDL_Window* window) {
  Uint32 id = window ? SDL_GetWindowID(window) : 0;
  // Several game frames may pass between calls: after a call with 10, a call with 13 pushes
  // entries 11 to 13 together. Repeating a frame number pushes nothing twice.
  for (; next_ < entries_.size() && entries_[next_].frame <= frame; ++next_) {
    SDL_Event e = entries_[next_].event;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        e.key.windowID = id;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.button.windowID = id;
        break;
      case SDL_MOUSEMOTION:
        e.motion.windowID = id;
        break;
      case SDL_TEXTINPUT:
        e.text.windowID = id;
        break;
      default:
        break;
    }
    SDL_PushEvent(&e);
  }
}

}  // namespace kostka::app
