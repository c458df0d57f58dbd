/*
 * Turns the JSON text of a scenario into a Script, or throws ScriptError at the first problem it
 * meets. parseScript parses the text, bounds its nesting, reads the top-level keys ("clients"
 * before the keys that depend on it) and then hands each entry of "steps" to parseStep. That looks
 * up the verb in the table from verbs() and fills only the Step fields the verb uses. The small
 * readers such as number, text and smallInt check a value before converting it, and take a label
 * for their message. The verb table is the only state kept between calls, and it is constant.
 */
#include "app/sim/script.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "app/sim/expect.h"
#include "engine/resources.h"

namespace kostka::sim {
namespace {

// One row per verb. The name is both the key that selects the verb and the key whose value is its
// main argument.
struct VerbInfo {
  const char* name;
  Step::Verb verb;
  std::set<std::string> options;  // further keys the step may have
};

// Built on the first call and shared afterwards. A new verb needs a row here, a value in
// Step::Verb and a case in parseStep. No option may share its name with a verb, or a step using
// that option would count as having two verbs.
const std::vector<VerbInfo>& verbs() {
  static const std::vector<VerbInfo> v = {
      {"wait", Step::Verb::Wait, {}},
      {"frames", Step::Verb::Frames, {}},
      {"load", Step::Verb::Load, {}},
      {"call", Step::Verb::Call, {"args"}},
      {"set", Step::Verb::Set, {"value"}},
      {"axis", Step::Verb::Axis, {}},
      {"key", Step::Verb::Key, {"state"}},
      {"mouse", Step::Verb::Mouse, {"state"}},
      {"mouse_move", Step::Verb::MouseMove, {}},
      {"pointer", Step::Verb::Pointer, {"at", "on", "ray", "id", "button"}},
      {"text", Step::Verb::Text, {}},
      {"scroll", Step::Verb::Scroll, {}},
      {"screen", Step::Verb::Screen, {}},
      {"drag", Step::Verb::Drag, {}},
      {"spawn", Step::Verb::Spawn, {"at", "euler", "name", "parent"}},
      {"destroy", Step::Verb::Destroy, {}},
      {"expect", Step::Verb::Expect, {}},
      {"dump", Step::Verb::Dump, {}},
      {"screenshot", Step::Verb::Screenshot, {}},
      {"settle", Step::Verb::Settle, {}},
      {"server", Step::Verb::Server, {"service"}},
  };
  return v;
}

// Being [[noreturn]], it lets a function such as press end in a failure without a return value.
[[noreturn]] void fail(const std::string& what) {
  throw ScriptError(what);
}

// Steps are a few levels deep; far deeper ones are refused before anything walks them
// recursively (describing a value in a message does).
constexpr size_t kMaxDepth = 64;

// Walks with a list of its own instead of recursion, so that deep input cannot exhaust the call
// stack. The root is level 1 and only arrays and objects count: with limit 1, [5] passes, while
// [[5]] reaches level 2 and is too deep.
bool deeperThan(const Json& root, size_t limit) {
  std::vector<std::pair<const Json*, size_t>> open{{&root, 1}};
  while (!open.empty()) {
    auto [j, depth] = open.back();
    open.pop_back();
    if (!j->is_structured()) continue;
    if (depth > limit) return true;
    for (const Json& child : *j) open.emplace_back(&child, depth + 1);
  }
  return false;
}

// The label `what` starts the message, so callers pass the name the script's author knows, such as
// "ray origin".
float number(const Json& j, const std::string& what) {
  if (!j.is_number()) fail(fmt::format("{} must be a number, not {}", what, j.dump()));
  double d = j.get<double>();
  if (!std::isfinite(d)) fail(fmt::format("{} must be finite", what));
  return float(d);
}

Vec3 vec3(const Json& j, const std::string& what) {
  if (!j.is_array() || j.size() != 3)
    fail(fmt::format("{} must be [x, y, z], not {}", what, j.dump()));
  return {number(j[0], what), number(j[1], what), number(j[2], what)};
}

std::string text(const Json& j, const std::string& what) {
  // The type is tested first because get<std::string> on another type throws the JSON library's
  // own exception, which the ScriptError handler in parseScript would not catch.
  if (!j.is_string() || j.get<std::string>().empty())
    fail(fmt::format("{} must be a non-empty string, not {}", what, j.dump()));
  return j.get<std::string>();
}

// `canMove` both admits "move" and adds it to the list in the message. Values that are not strings
// fall through to the same failure as unknown words.
Press press(const Json& j, const std::string& what, bool canMove = false) {
  if (j.is_string()) {
    auto s = j.get<std::string>();
    if (s == "down") return Press::Down;
    if (s == "up") return Press::Up;
    if (s == "tap") return Press::Tap;
    if (s == "move" && canMove) return Press::Move;
  }
  fail(fmt::format("{} must be \"down\", \"up\"{} \"tap\"{}, not {}", what, canMove ? "," : " or",
                   canMove ? " or \"move\"" : "", j.dump()));
}

int smallInt(const Json& j, int low, int high, const std::string& what) {
  // Both bounds are inclusive, and the comparison is made in long long, before the narrowing to
  // int. JSON's 3.0 is a floating-point number, so it is refused even though its value is whole.
  if (!j.is_number_integer() || j.get<long long>() < low || j.get<long long>() > high)
    fail(fmt::format("{} must be a whole number from {} to {}, not {}", what, low, high, j.dump()));
  return j.get<int>();
}

// The screen size of a window: [width, height] in pixels.
std::pair<int, int> screenSize(const Json& j) {
  if (!j.is_array() || j.size() != 2)
    fail(fmt::format("screen must be [width, height], not {}", j.dump()));
  return {smallInt(j[0], 1, 16384, "screen width"), smallInt(j[1], 1, 16384, "screen height")};
}

// Screenshots go inside the render folder only: a plain file name ending in ".png".
void checkPictureName(const std::string& name) {
  // Refusing a leading dot rules out hidden files and "..", and the letters allowed below leave
  // out both kinds of slash, so the name cannot lead to another folder.
  bool plain = !name.empty() && name.front() != '.';
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      plain = false;
  if (!plain || !name.ends_with(".png") || name.size() <= 4)
    fail(
        fmt::format("screenshot name '{}' must be a plain file name ending in .png "
                    "(letters, digits, '_', '-', '.')",
                    name));
}

// Works in three stages: find the one verb, refuse keys the verb does not know, then read the
// arguments. The step's number is left for parseScript to set, as is the check of the client
// against the script's own count.
Step parseStep(const Json& j) {
  Step s;
  if (!j.is_object()) fail(fmt::format("expected an object with one verb, not {}", j.dump()));
  const VerbInfo* info = nullptr;
  // Goes through the whole table even after a match, so that a step such as {"wait": 1, "key":
  // "W"} is refused instead of one of the verbs being dropped.
  for (auto& v : verbs()) {
    if (!j.contains(v.name)) continue;
    if (info) fail(fmt::format("has two verbs, '{}' and '{}'", info->name, v.name));
    info = &v;
  }
  if (!info) {
    std::string keys;
    for (auto& [k, v] : j.items()) keys += (keys.empty() ? "'" : ", '") + k + "'";
    fail(fmt::format("unknown step ({})", keys.empty() ? std::string("empty") : keys));
  }
  // A misspelt option stops the script here; otherwise the step would run with a default in its
  // place.
  for (auto& [k, v] : j.items())
    if (k != info->name && k != "comment" && k != "client" && !info->options.contains(k))
      fail(fmt::format("'{}' step: unknown key '{}'", info->name, k));
  s.verb = info->verb;
  if (j.contains("client")) {
    const Json& c = j["client"];
    // A coarse range that only makes the conversion to int sound. parseScript compares the number
    // with the clients the script really has.
    if (!c.is_number_integer() || c.get<long long>() < 0 || c.get<long long>() > 255)
      fail(fmt::format("client must be a client number, not {}", c.dump()));
    s.client = c.get<int>();
  }
  const Json& a = j[info->name];
  const std::string verb = info->name;

  switch (s.verb) {
    case Step::Verb::Wait:
    case Step::Verb::Settle: {
      // Called for its checks alone. The seconds are read again as a double, because rounding to
      // float first could push a long wait over a frame boundary.
      number(a, verb);
      double secs = a.get<double>();
      if (secs < 0) fail(verb + " must not be negative");
      // Whole frames, rounded up; a hair over a frame boundary from decimal input is not one
      // more frame.
      double frames = std::ceil(secs * 60.0 - 1e-6);
      // Tested before the cast, since converting a double beyond int's range is undefined. A wait
      // of 0.51 s is 30.6 frames and becomes 31; a wait of 0 gives 0 frames.
      if (frames > INT_MAX) fail(verb + " is too long");
      s.frames = int(std::max(0.0, frames));
      break;
    }
    case Step::Verb::Frames:
      if (!a.is_number_integer() || a.get<long long>() < 0 || a.get<long long>() > INT_MAX)
        fail(fmt::format("frames must be a whole number of at least 0, not {}", a.dump()));
      s.frames = a.get<int>();
      break;
    case Step::Verb::Load:
      // A whole number is a build index and anything else must be a name. When a name is given,
      // index keeps its -1.
      if (a.is_number_integer() && a.get<long long>() >= 0 && a.get<long long>() <= INT_MAX)
        s.index = a.get<int>();
      else
        s.text = text(a, "load");
      break;
    case Step::Verb::Call:
    case Step::Verb::Set: {
      auto [target, member] = parseTargetMember(text(a, verb));
      s.target = std::move(target);
      s.member = std::move(member);
      // "args" may be left out, which leaves an empty list. "value" may not, though an explicit
      // null counts as given.
      if (s.verb == Step::Verb::Call) {
        if (j.contains("args")) {
          if (!j["args"].is_array()) fail("call: args must be a list");
          s.args = j["args"];
        }
      } else {
        if (!j.contains("value")) fail("set: missing \"value\"");
        s.value = j["value"];
      }
      break;
    }
    case Step::Verb::Axis:
      if (!a.is_object() || a.empty()) fail("axis must be an object of axis names and values");
      for (auto& [k, v] : a.items()) s.axes.emplace_back(k, number(v, "axis " + k));
      break;
    case Step::Verb::Key:
      s.text = text(a, "key");
      if (!j.contains("state")) fail("key: missing \"state\"");
      s.press = press(j["state"], "key state");
      break;
    case Step::Verb::Mouse:
      if (!a.is_number_integer() || a.get<long long>() < 0 || a.get<long long>() > 2)
        fail(fmt::format("mouse must be button 0, 1 or 2, not {}", a.dump()));
      s.index = a.get<int>();
      if (!j.contains("state")) fail("mouse: missing \"state\"");
      s.press = press(j["state"], "mouse state");
      break;
    case Step::Verb::MouseMove: {
      if (!a.is_array() || a.size() != 2) fail("mouse_move must be [dx, dy]");
      s.delta = {number(a[0], "mouse_move"), number(a[1], "mouse_move"), 0};
      break;
    }
    case Step::Verb::Pointer: {
      s.press = press(a, "pointer", true);
      if (j.contains("id")) s.pointerId = smallInt(j["id"], -1, 99, "pointer id");
      if (j.contains("button")) s.button = smallInt(j["button"], 0, 2, "pointer button");
      // Counts the ways of saying where: "at" together with "on" makes 2 and none makes 0, and
      // both are refused, so the branches below need no order of preference.
      int where = int(j.contains("at")) + int(j.contains("on")) + int(j.contains("ray"));
      if (where != 1) fail("pointer needs exactly one of \"at\", \"on\" and \"ray\"");
      if (j.contains("at")) {
        const Json& p = j["at"];
        if (!p.is_array() || p.size() != 2) fail("pointer at must be [x, y]");
        s.where = Step::Where::At;
        s.x = number(p[0], "pointer at");
        s.y = number(p[1], "pointer at");
      } else if (j.contains("on")) {
        s.where = Step::Where::On;
        s.on = text(j["on"], "pointer on");
        // Kept both ways: `on` holds the text as written and `target` the query parsed from it.
        s.target = parseQuery(s.on);
      } else {
        const Json& r = j["ray"];
        // The size test refuses further keys inside the ray, which the check of the step's own
        // keys does not look into.
        if (!r.is_object() || !r.contains("origin") || !r.contains("dir") || r.size() != 2)
          fail("pointer ray must be {\"origin\": [x, y, z], \"dir\": [x, y, z]}");
        s.where = Step::Where::Ray;
        s.origin = vec3(r["origin"], "ray origin");
        s.direction = vec3(r["dir"], "ray dir");
        // The limit is on the squared length, so directions shorter than about 1e-6 are refused:
        // [0, 0, 1e-7] has a square of 1e-14. The direction is stored as given, not normalised.
        if (s.direction.sqrMagnitude() < 1e-12f) fail("ray dir must not be zero");
      }
      break;
    }
    case Step::Verb::Text:
      s.text = text(a, "text");
      break;
    case Step::Verb::Scroll:
      s.x = number(a, "scroll");
      break;
    case Step::Verb::Screen: {
      auto [w, h] = screenSize(a);
      s.x = float(w);
      s.y = float(h);
      break;
    }
    case Step::Verb::Drag:
      if (!a.is_object() || !a.contains("from") || !a.contains("to") || a.size() != 2)
        fail("drag must be {\"from\": PATH, \"to\": PATH}");
      s.on = text(a["from"], "drag from");
      s.to = text(a["to"], "drag to");
      // The parsed queries are dropped, as the step carries both ends as text. Parsing them here
      // lets a failure be reported with the step's number before the run starts.
      parseQuery(s.on);
      parseQuery(s.to);
      break;
    case Step::Verb::Spawn:
      s.text = text(a, "spawn");
      // Keys left out keep the defaults of Step; an empty name or parent means that none was
      // given, since text refuses empty strings.
      if (j.contains("at")) s.at = vec3(j["at"], "spawn at");
      if (j.contains("euler")) s.euler = vec3(j["euler"], "spawn euler");
      if (j.contains("name")) s.name = text(j["name"], "spawn name");
      if (j.contains("parent")) s.parent = text(j["parent"], "spawn parent");
      break;
    case Step::Verb::Destroy:
      s.text = text(a, "destroy");
      s.target = parseQuery(s.text);
      if (s.target.kind != Query::Kind::Chain || s.target.subject == Query::Subject::Global)
        fail(fmt::format("destroy: '{}' does not name an object", s.text));
      break;
    case Step::Verb::Expect:
      if (!a.is_object() || a.empty()) fail("expect must be an object of queries and values");
      for (auto& [k, v] : a.items()) {
        checkExpected(v);
        s.expects.emplace_back(parseQuery(k), v);
      }
      break;
    case Step::Verb::Dump:
      // A lone query may stand without a list: "dump": Q is the same as "dump": [Q].
      if (a.is_string()) {
        s.dumps.push_back(parseQuery(a.get<std::string>()));
        break;
      }
      if (!a.is_array() || a.empty()) fail("dump must be a list of queries");
      for (auto& q : a) s.dumps.push_back(parseQuery(text(q, "dump query")));
      break;
    case Step::Verb::Screenshot:
      s.text = text(a, "screenshot");
      checkPictureName(s.text);
      break;
    case Step::Verb::Server:
      s.text = text(a, "server");
      if (s.text != "stop" && s.text != "start")
        fail(fmt::format("server must be \"stop\" or \"start\", not {}", a.dump()));
      // Without "service", both services.
      if (j.contains("service")) {
        // The service goes into `name`, which stays empty when both services are meant.
        s.name = text(j["service"], "service");
        if (s.name != "room" && s.name != "chat")
          fail(fmt::format("service must be \"room\" or \"chat\", not {}", j["service"].dump()));
      }
      break;
  }
  return s;
}

ProfileValue profileValue(const std::string& key, const Json& v);

// `what` is "profile" or an entry such as "profiles[2]", so that messages tell which profile is at
// fault.
Profile parseProfile(const Json& j, const std::string& what) {
  if (!j.is_object()) fail(what + " must be an object of keys and values");
  Profile out;
  for (auto& [k, v] : j.items()) {
    if (k.empty()) fail(what + ": empty key");
    out.emplace_back(k, profileValue(k, v));
  }
  return out;
}

// The JSON type decides the stored type: 150 becomes an int, 1.5 a float and null a request to
// remove the key. The form {"float": 2} exists because a bare 2 would be stored as an int.
ProfileValue profileValue(const std::string& key, const Json& v) {
  auto bad = [&] {
    fail(
        fmt::format("profile key '{}': expected an integer, a number, {{\"float\": X}}, a "
                    "string or null, not {}",
                    key, v.dump()));
  };
  if (v.is_null()) return std::monostate{};
  if (v.is_number_integer()) {
    // Unsigned values are compared as unsigned, because one above the signed 64-bit range could
    // turn negative and slip past the upper bound. 2147483647 is accepted and 2147483648 refused.
    if (v.is_number_unsigned() ? v.get<unsigned long long>() > INT_MAX
                               : (v.get<long long>() < INT_MIN || v.get<long long>() > INT_MAX))
      fail(fmt::format("profile key '{}': {} does not fit a 32-bit integer", key, v.dump()));
    return v.get<int>();
  }
  if (v.is_number_float()) return number(v, "profile key '" + key + "'");
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.size() == 1 && v.contains("float") && v["float"].is_number())
    return number(v["float"], "profile key '" + key + "'");
  bad();
  // Not reached, since bad() throws; a lambda's type does not tell the compiler so.
  return {};
}

}  // namespace

// Returns a complete Script or throws; a partly filled one does not leave this function.
Script parseScript(const std::string& source) {
  Json j;
  try {
    j = Json::parse(source);
  } catch (const Json::parse_error& e) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < e.byte && i < source.size(); ++i) {
      if (source[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    fail(fmt::format("invalid JSON at line {}, column {}", line, col));
  } catch (const Json::exception&) {
    // A number beyond a double's range: the shared parser says where.
    std::string why;
    Json ignored;
    // Run again only for the message it leaves in `why`; the parsed value is thrown away.
    parseJson(source, ignored, why);
    fail(why);
  }
  if (j.is_object() && j.contains("steps") && j["steps"].is_array()) {
    // Steps are measured one by one first, so that the message can name the step. This has to come
    // before parseStep, whose messages dump values recursively.
    int n = 0;
    for (const Json& sj : j["steps"])
      if (++n, deeperThan(sj, kMaxDepth))
        fail(fmt::format("step {}: malformed step: nested deeper than {} levels", n, kMaxDepth));
  }
  // The two extra levels are the script object and its "steps" list: a step of the full 64 levels
  // makes a script of 66.
  if (deeperThan(j, kMaxDepth + 2))
    fail(fmt::format("malformed script: nested deeper than {} levels", kMaxDepth + 2));
  if (!j.is_object()) fail("the script must be a JSON object with \"steps\"");
  Script script;
  for (auto& [k, v] : j.items())
    if (k != "scene" && k != "profile" && k != "steps" && k != "seed" && k != "screen" &&
        k != "expectExit" && k != "description" && k != "comment" && k != "clients" &&
        k != "profiles" && k != "realtime" && k != "link")
      fail(fmt::format("unknown top-level key '{}'", k));
  if (j.contains("scene")) {
    const Json& s = j["scene"];
    if (s.is_number_integer() && s.get<long long>() >= 0 && s.get<long long>() <= INT_MAX)
      script.sceneIndex = s.get<int>();
    else if (s.is_string() && !s.get<std::string>().empty())
      script.sceneName = s.get<std::string>();
    else
      fail(fmt::format("scene must be a scene name or a build index, not {}", s.dump()));
  }
  if (j.contains("seed")) {
    // Holds for whole numbers from 0 up to the largest 64-bit unsigned value. Negative numbers and
    // those with a fraction have another JSON type and are refused.
    if (!j["seed"].is_number_unsigned())
      fail(fmt::format("seed must be a whole number of at least 0, not {}", j["seed"].dump()));
    script.seed = j["seed"].get<uint64_t>();
  }
  if (j.contains("screen")) script.screen = screenSize(j["screen"]);
  if (j.contains("profile")) script.profile = parseProfile(j["profile"], "profile");
  // Has to be read before "profiles", "realtime", "link" and the steps, which all test
  // script.clients. A count of 1 is not the same as leaving the key out: it still selects the
  // format with several clients.
  if (j.contains("clients")) {
    const Json& c = j["clients"];
    if (!c.is_number_integer() || c.get<long long>() < 1 || c.get<long long>() > 16)
      fail(fmt::format("clients must be a number of clients from 1 to 16, not {}", c.dump()));
    script.clients = c.get<int>();
  }
  if (j.contains("profiles")) {
    if (!script.clients) fail("profiles needs \"clients\"");
    const Json& p = j["profiles"];
    if (!p.is_array() || p.size() > size_t(script.clients))
      fail("profiles must be a list of at most one profile per client");
    for (size_t i = 0; i < p.size(); ++i)
      script.profiles.push_back(parseProfile(p[i], fmt::format("profiles[{}]", i)));
  }
  if (j.contains("realtime")) {
    if (!script.clients || !j["realtime"].is_boolean())
      fail("realtime must be true or false, in a script with \"clients\"");
    script.realtime = j["realtime"].get<bool>();
  }
  if (j.contains("link")) {
    const Json& l = j["link"];
    if (!script.clients || !l.is_object())
      fail(
          "link must be {\"delay_ms\": D, \"jitter_ms\": J, \"loss\": L}, in a script with "
          "\"clients\"");
    // Starts from the defaults of LinkSettings, so a script may give only some of the three
    // values.
    LinkSettings link;
    for (auto& [k, v] : l.items()) {
      if (!v.is_number() || v.get<double>() < 0)
        fail(fmt::format("link: {} must be a number of at least 0", k));
      if (k == "delay_ms")
        link.delayMs = v.get<double>();
      else if (k == "jitter_ms")
        link.jitterMs = v.get<double>();
      else if (k == "loss")
        link.loss = v.get<double>();
      else
        fail(fmt::format("link: unknown key '{}' (delay_ms, jitter_ms, loss)", k));
    }
    // A share, not a percentage: 0.25 loses a quarter of the datagrams, and 1 would let nothing
    // through.
    if (link.loss >= 1) fail("link: loss is the share of datagrams lost, below 1");
    script.link = link;
    // The transport's resends run on the wall clock, so a delay means something only when the
    // frames keep to it too.
    script.realtime = true;
  }
  if (script.clients) {
    // Gives each client an entry, empty where the script lists fewer profiles, and makes sure that
    // profiles[0] exists for the insertion below.
    script.profiles.resize(size_t(script.clients));
    // "profile" is client 0's, before its entry in "profiles".
    script.profiles[0].insert(script.profiles[0].begin(), script.profile.begin(),
                              script.profile.end());
  }
  if (!j.contains("steps") || !j["steps"].is_array()) fail("missing the list \"steps\"");
  int n = 0;
  for (auto& sj : j["steps"]) {
    ++n;
    try {
      Step s = parseStep(sj);
      s.number = n;
      // With no "clients" the count is 0 and the limit becomes 1, so only client 0 is accepted;
      // with 3 clients, 0 to 2 are.
      if (s.client >= std::max(script.clients, 1))
        fail(fmt::format("client {} is not one of the script's {} client(s)", s.client,
                         std::max(script.clients, 1)));
      if (!script.clients) {
        // This query may appear in expectations as well as in dumps, so both lists are searched;
        // for other verbs both are empty.
        bool buffered = false;
        for (auto& [q, e] : s.expects) buffered = buffered || q.text == "net:buffered";
        for (const Query& q : s.dumps) buffered = buffered || q.text == "net:buffered";
        if (buffered) fail("'net:buffered' needs a script with \"clients\"");
      }
      if (!script.clients && (s.verb == Step::Verb::Settle || s.verb == Step::Verb::Server))
        fail(fmt::format("'{}' needs a script with \"clients\"",
                         s.verb == Step::Verb::Settle ? "settle" : "server"));
      script.steps.push_back(std::move(s));
    } catch (const ScriptError& e) {
      // Puts the step's number before messages from parseStep and from the checks above alike, as
      // in "step 3: set: missing "value"". Thrown from the handler, it leaves the loop, so only
      // the first faulty step is reported.
      fail(fmt::format("step {}: {}", n, e.what()));
    }
  }
  return script;
}

}  // namespace kostka::sim
