#pragma once
// A scenario script, read and checked as a whole before anything runs:
//   {"scene": "Lvl1", "profile": {"monety": 150}, "steps": [{"wait": 0.5}, ...]}
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/sim/common.h"
#include "app/sim/lossy_link.h"
#include "app/sim/query.h"
#include "engine/math.h"

namespace kostka::sim {

enum class Press { Down, Up, Tap, Move };  // Move: pointers only

struct Step {
  enum class Verb {
    Wait,
    Frames,
    Load,
    Call,
    Set,
    Axis,
    Key,
    Mouse,
    MouseMove,
    Pointer,
    Text,
    Scroll,
    Screen,
    Drag,
    Spawn,
    Destroy,
    Expect,
    Dump,
    Screenshot,
    Settle,  // scripts with several clients
    Server
  };
  enum class Where { At, On, Ray };

  Verb verb = Verb::Frames;
  int number = 0;  // 1 for the first step
  int client = 0;  // the client the step acts on (scripts with several clients)

  int frames = 0;      // wait, frames, settle (at most)
  std::string text;    // load (by name), key, screenshot file, spawn template, drag from, server
  int index = -1;      // load by build index; mouse button
  Query target;        // call, set, destroy, pointer on (as a query)
  std::string member;  // call: method, set: field
  Json args = Json::array();  // call
  Json value;                 // set
  std::vector<std::pair<std::string, float>> axes;
  Press press = Press::Tap;  // key, mouse, pointer
  Vec3 delta;                // mouse_move
  Where where = Where::At;   // pointer
  float x = 0, y = 0;        // pointer at; scroll (x); screen size
  int pointerId = 0;         // pointer: 0 a touch, -1 the mouse, others more fingers
  int button = 0;            // pointer: the mouse button
  std::string on, to;        // pointer on; drag from (on) and to
  Vec3 origin, direction;    // pointer ray
  Vec3 at, euler;            // spawn
  std::string name, parent;  // spawn; name: the service of a server step ("room", "chat")
  std::vector<std::pair<Query, Json>> expects;
  std::vector<Query> dumps;
};

// A profile value as the script gives it.
using ProfileValue = std::variant<std::monostate, int, float, std::string>;  // monostate: remove

using Profile = std::vector<std::pair<std::string, ProfileValue>>;

struct Script {
  std::optional<std::string> sceneName;
  int sceneIndex = 0;
  std::optional<uint64_t> seed;               // the random generator's, unless --seed is given
  std::optional<std::pair<int, int>> screen;  // the screen size in pixels; default 1280 x 720
  Profile profile;
  std::vector<Step> steps;
  // 0: the single-client format. N: N clients, each with its profile (profiles[0] is client
  // 0's, which "profile" also sets).
  int clients = 0;
  std::vector<Profile> profiles;
  // Frames keep to the wall clock (60 a second), for what the network does in real time
  // (connection attempts, resends).
  bool realtime = false;
  // Clients reach the services through a lossy link of the runner's own.
  std::optional<LinkSettings> link;
};

// Throws ScriptError; messages name the step ("step 3: ...") or the top-level key.
Script parseScript(const std::string& text);

}  // namespace kostka::sim
