/*
 * Plays a parsed scenario against a game world and turns the outcome into an exit status. run()
 * reads and parses the script, then picks one of three paths: coordinate several clients, serve as
 * one client driven over stdin, or play the steps straight through. A Runner owns the profile,
 * world and evaluator; prepare() builds them in order, runStep() carries out one step, and
 * finish() takes them down in reverse. Faults in a step travel as ScriptError or Failure and
 * become a status in run() or part of a reply in handle(). InProcessClient puts a Runner on its
 * own thread and passes commands and replies through slots guarded by a mutex.
 */
#include "app/sim/runner.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/sim/client_link.h"
#include "app/sim/coordinator.h"
#include "app/sim/engine_parts.h"
#include "app/sim/expect.h"
#include "app/sim/script.h"
#include "engine/game_object.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/offscreen.h"
#include "engine/pointer_ray.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/scene_builder.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"

namespace kostka::sim {
namespace {

namespace fs = std::filesystem;

// Goes straight to stderr, so diagnostics stay apart from the dump lines that tools read on
// stdout.
void report(const std::string& line) {
  std::fprintf(stderr, "kostka sim: %s\n", line.c_str());
}

// Keeps stdout for dump lines only: whatever else the process prints goes to stderr.
class DumpOutput {
 public:
  // Duplicates the real stdout into out_, then points descriptor 1 at stderr. The flush comes
  // first so that text already buffered still reaches the original stdout.
  DumpOutput() {
    std::fflush(stdout);
    int fd = ::dup(STDOUT_FILENO);
    if (fd >= 0) out_ = ::fdopen(fd, "w");
    // Without a stream the redirection is skipped and line() writes to the plain stdout. fdopen
    // takes over the descriptor when it succeeds, so fd is closed here just when it failed.
    if (!out_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // A line at a time, so that tools driving the game see each dump as it happens.
    std::setvbuf(out_, nullptr, _IOLBF, 0);
  }
  ~DumpOutput() {
    if (!out_) return;
    // Stray output still in stdout's buffer must leave while descriptor 1 points at stderr;
    // flushed after the dup2 it would land among the dump lines.
    std::fflush(stdout);
    std::fflush(out_);
    ::dup2(::fileno(out_), STDOUT_FILENO);
    std::fclose(out_);
  }
  // A copy would restore and close the same stream twice.
  DumpOutput(const DumpOutput&) = delete;
  DumpOutput& operator=(const DumpOutput&) = delete;
  void line(const std::string& text) {
    FILE* f = out_ ? out_ : stdout;
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
  }

 private:
  FILE* out_ = nullptr;
};

// The profile file of a run without --profile: made fresh, removed at exit with SQLite's side
// files.
class TemporaryProfile {
 public:
  // mkstemp fills in the pattern and creates the file, which keeps the name unique among runs side
  // by side. The descriptor is not needed, since the store opens the file by path. On failure
  // path_ stays empty and prepare() falls back to ":memory:".
  TemporaryProfile() {
    std::string pattern = (fs::temp_directory_path() / "kostka-sim-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
  }
  ~TemporaryProfile() {
    if (path_.empty()) return;
    // The side files may not exist; the error code keeps their removal from throwing out of a
    // destructor.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(path_.string() + suffix, ec);
  }
  // Two owners would each remove the file, the first while the other still names it.
  TemporaryProfile(const TemporaryProfile&) = delete;
  TemporaryProfile& operator=(const TemporaryProfile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Splits HOST:PORT at the last colon, so a host may itself contain colons: "::1:7000" gives host
// "::1" and port 7000. An empty host, an empty port, a port outside 1 to 65535, and spaces or
// control characters in the host are refused.
bool validServer(const std::string& s) {
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  std::string port = s.substr(colon + 1);
  // Bounding the length before stoi keeps the number at 99999 or less, so the conversion cannot
  // overflow and throw; the range check then refuses 65536 to 99999.
  if (port.size() > 5) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int p = std::stoi(port);
  if (p < 1 || p > 65535) return false;
  for (char c : s.substr(0, colon))
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// One input change that takes effect after the next frame (the second half of a tap).
struct Release {
  // Key uses key; Mouse uses button; Pointer uses button, at and pointerId.
  enum class Kind { Key, Mouse, Pointer };
  Kind kind;
  std::string key;
  int button = 0;
  Vec3 at;
  int pointerId = 0;
};

// Carries its own exit status, so an unmet expectation can be told from a fault in the script. It
// does not derive from std::exception, so a handler for that type does not catch it; run() and
// handle() name it explicitly.
struct Failure {
  int status;
  std::string message;
};

using LineSink = std::function<void(const std::string&)>;

// Plays steps on one world. Call either run(), or begin(), then handle() for each command, then
// end(); serve() does the latter over stdin. After finish() the world is gone and no further step
// can run.
class Runner {
 public:
  // The options are kept by reference and must outlive the runner; the script is taken by value.
  Runner(const Options& options, Script script, LineSink line)
      : options_(options),
        script_(std::move(script)),
        line_(std::move(line)),
        client_(options.clientIndex) {}

  // The first step that throws ends the scenario, and later steps are not tried. Both that path
  // and the normal one go through finish(), so the profile is flushed either way.
  int run() {
    int status = kPassed;
    if (!prepare(status)) return finish(status);
    for (const Step& step : script_.steps) {
      try {
        runStep(step);
      } catch (const ScriptError& e) {
        report(fmt::format("step {}: {}", step.number, e.what()));
        return finish(kScriptFault);
      } catch (const Failure& f) {
        report(fmt::format("step {}: {}", step.number, f.message));
        return finish(f.status);
      }
    }
    // May still come back as kProfileLost if the profile cannot be written.
    return finish(kPassed);
  }

  // One client of a script with several: the coordinator sends one command a line on stdin
  // ({"frames": N}, {"step": INDEX}, {"finish": true}); each gets one reply line on the dump
  // output, after the dump lines the command wrote.
  int serve() {
    Json r = begin();
    line_(linkReply(r));
    // A status in the first reply means the start failed: the coordinator has been told, and no
    // command is read.
    if (r.contains("status")) return end();
    std::string line;
    // The end of stdin counts as a finish, so a client does not linger once the coordinator's end
    // of the pipe is closed.
    while (std::getline(std::cin, line)) {
      LinkCommand cmd = parseLinkCommand(line);
      if (cmd.kind == LinkCommand::Kind::Finish) break;
      line_(linkReply(handle(cmd)));
    }
    return end();
  }

  // The client's start: its counters, or the status it could not start with.
  Json begin() {
    int status = kPassed;
    if (prepare(status)) return linkCounters(*world_);
    // Remembered for end(), which passes it to finish() as the client's exit status.
    started_ = status;
    Json r = Json::object();
    r["status"] = status;
    return r;
  }

  // One command of the coordinator (not Finish), answered with its reply.
  Json handle(const LinkCommand& cmd) {
    // The reply's "frames" is the growth of this counter, so it also covers frames run inside a
    // step: a drag reports 7.
    uint64_t before = framesRun_;
    Json reply = Json::object();
    if (cmd.kind == LinkCommand::Kind::Frames) {
      runFrames(cmd.count);
    } else if (cmd.kind == LinkCommand::Kind::Read) {
      Json values = Json::array();
      for (const std::string& q : cmd.queries) {
        Result v = evaluator_->evaluate(parseQuery(q));
        // null stands for an absent value, keeping the array in line with the queries by position.
        values.push_back(v ? *v : Json(nullptr));
      }
      reply["values"] = std::move(values);
    } else {
      // For a step command count holds the index into the script's steps, not a number of frames;
      // at() throws if it lies outside the list.
      const Step& step = script_.steps.at(size_t(cmd.count));
      // Replaced for each step, so readings sent for an earlier step cannot answer this one's
      // queries.
      given_ = cmd.given;
      same_ = cmd.same;
      // A failed step does not end the client here. Its status and message go into the reply, and
      // the client stays ready for further commands.
      try {
        runStep(step);
      } catch (const ScriptError& e) {
        reply["status"] = kScriptFault;
        reply["message"] = e.what();
      } catch (const Failure& f) {
        reply["status"] = f.status;
        reply["message"] = f.message;
      }
    }
    reply.update(linkCounters(*world_));
    reply["frames"] = framesRun_ - before;
    return reply;
  }

  // The client's end: its exit status.
  int end() { return finish(started_); }

  World* world() const { return world_.get(); }

 private:
  // Builds everything a step needs and sets status when it returns false. The scene is loaded
  // last, so its objects start with the seed, screen size and profile entries already in place.
  bool prepare(int& status) {
    if (!options_.profile.empty()) {
      profile_ = std::make_unique<ProfileStore>(options_.profile);
      // A profile file named by the user has to be usable on disk; going on without it would lose
      // what the run saves.
      if (!profile_->persistent()) {
        report(fmt::format("cannot use the profile file '{}': {}", options_.profile,
                           profile_->openError()));
        status = kScriptFault;
        return false;
      }
    } else {
      temporary_ = std::make_unique<TemporaryProfile>();
      profile_ = std::make_unique<ProfileStore>(temporary_->path().empty() ? fs::path(":memory:")
                                                                           : temporary_->path());
    }
    world_ = std::make_unique<World>();
    // The seed from the options wins if it was given explicitly; otherwise the script's is used,
    // and the options' default if the script has none. With a script seed of 7, an explicit 3
    // yields 3 and no explicit seed yields 7.
    world_->random().setSeed(options_.seedGiven || !script_.seed ? options_.seed : *script_.seed);
    world_->setProfile(profile_.get());
    installSystems(*world_);
    if (script_.screen) setScreenSize(float(script_.screen->first), float(script_.screen->second));
    evaluator_ = std::make_unique<Evaluator>(*world_, queryHooks());

    // With several clients each has its own list, picked by its index; a lone run has one list.
    for (auto& [key, value] :
         client_ >= 0 ? script_.profiles.at(size_t(client_)) : script_.profile) {
      // The last branch removes the key, which matters for a --profile file that still holds a
      // value from an earlier run.
      if (std::holds_alternative<int>(value))
        profile_->setInt(key, std::get<int>(value));
      else if (std::holds_alternative<float>(value))
        profile_->setFloat(key, std::get<float>(value));
      else if (std::holds_alternative<std::string>(value))
        profile_->setString(key, std::get<std::string>(value));
      else
        profile_->remove(key);
    }

    // A scene name takes precedence over the build index.
    bool loaded = script_.sceneName ? world_->loadScene(*script_.sceneName)
                                    : world_->loadScene(script_.sceneIndex);
    if (!loaded) {
      report(script_.sceneName
                 ? fmt::format("scene: cannot load '{}'", *script_.sceneName)
                 : fmt::format("scene: cannot load build index {}", script_.sceneIndex));
      status = kScriptFault;
      return false;
    }
    return true;
  }

  // Also reached after a prepare() that stopped early, hence the null checks. The world is cleared
  // before the flush so that profile writes made while its objects go are included.
  int finish(int status) {
    if (world_) world_->clear();
    if (profile_ && !profile_->flush()) {
      report(profile_->lossReport());
      // Lost profile data replaces just a pass; an earlier failure keeps its own status.
      if (status == kPassed) status = kProfileLost;
    }
    // The evaluator refers to the world and the world points at the profile, so each goes before
    // what it uses.
    evaluator_.reset();
    world_.reset();
    profile_.reset();
    offscreen_.reset();
    return status;
  }

  Input& in() { return input(*world_); }

  // --- Frames

  void runFrames(int n) {
    for (int i = 0; i < n; ++i) {
      // The step comes before the releases, so a tap is held for one full frame. For a key tap
      // followed by two frames, the first frame runs with the key down, then keyUp is issued, and
      // the second runs with it up. With n at 0 nothing is released.
      world_->step(kFrameTime);
      ++framesRun_;
      // Emptied before the loop, so each release is issued once; clear() gives the moved-from
      // vector a definite state.
      auto releases = std::move(releases_);
      releases_.clear();
      for (const Release& r : releases) {
        switch (r.kind) {
          case Release::Kind::Key:
            in().keyUp(r.key);
            break;
          case Release::Kind::Mouse:
            in().mouseButton(r.button, false);
            break;
          case Release::Kind::Pointer:
            in().pointerUp(r.at.x, r.at.y, r.pointerId, r.button);
            break;
        }
      }
    }
  }

  // --- Targets

  Node resolveTarget(const Query& q, const std::string& text) {
    Node n = evaluator_->resolve(q);
    // Callers may rely on a node that is not Absent, but its object can still be null, as for a
    // global target, so they check that themselves.
    if (n.kind == Node::Kind::Absent)
      throw ScriptError(fmt::format("'{}': no such object or component", text));
    return n;
  }

  // Takes whatever node carries an object, and throws for a text that resolves to something
  // without one.
  GameObject& objectAt(const std::string& text) {
    Node n = resolveTarget(parseQuery(text), text);
    if (!n.object) throw ScriptError(fmt::format("'{}' does not name an object", text));
    return *n.object;
  }

  // Converts a script's JSON into the type that the parameter or field declares. The `what` text
  // opens the error message, so the user sees which argument or field was wrong.
  Value argument(const Json& j, const TypeDesc& desc, const std::string& what) {
    // The round trip through text turns the script's Json type into the plain nlohmann::json that
    // is handed to jsonToValue.
    nlohmann::json plain = nlohmann::json::parse(j.dump());
    auto resolve = [this](std::string_view path) -> GameObject* {
      try {
        return evaluator_->findObjectArgument(path);
      } catch (const ScriptError&) {
        // A lookup that fails inside the conversion is passed on as null instead of as an
        // exception from within jsonToValue.
        return nullptr;
      }
    };
    auto templateExists = [this](std::string_view p) { return world_->resources().hasTemplate(p); };
    Value v;
    std::string error;
    if (!jsonToValue(plain, desc, resolve, templateExists, v, error))
      throw ScriptError(fmt::format("{}: {}", what, error));
    return v;
  }

  // Finds the method first, leaving its parameter types in params and the actual call in invoke.
  // Global and component methods then share the same argument checks and conversion.
  void call(const Step& s) {
    std::string text = s.target.text + "." + s.member;
    Node n = resolveTarget(s.target, s.target.text);
    std::vector<TypeDesc> params;
    std::function<bool(std::span<const Value>)> invoke;
    if (n.kind == Node::Kind::Global) {
      const GlobalMethod* m = n.global->method(s.member);
      if (!m) throw ScriptError(fmt::format("'{}': no method '{}'", n.global->name, s.member));
      params = m->params;
      invoke = [this, m](std::span<const Value> a) { return m->invoke(*world_, a, nullptr); };
    } else {
      Component* c = n.kind == Node::Kind::Component ? n.component : nullptr;
      const MethodInfo* m = c ? c->type().method(s.member) : nullptr;
      // A target that names a component is searched alone; this search through the siblings is for
      // objects.
      if (!c && n.object) {
        // An object: the first of its components with that method.
        for (auto& comp : n.object->components())
          if (!comp->isDestroyed() && (m = comp->type().method(s.member))) {
            c = comp.get();
            break;
          }
      }
      if (!c || !m)
        throw ScriptError(fmt::format("'{}': no method '{}' on {}", text, s.member,
                                      c ? c->typeName() : std::string("any component there")));
      params = m->params;
      invoke = [m, c](std::span<const Value> a) { return m->invoke(*c, a, nullptr); };
    }
    // The count has to match exactly: the conversion below pairs args[i] with params[i].
    if (s.args.size() != params.size())
      throw ScriptError(
          fmt::format("'{}' takes {} argument(s), got {}", text, params.size(), s.args.size()));
    std::vector<Value> args;
    for (size_t i = 0; i < params.size(); ++i)
      args.push_back(argument(s.args[i], params[i], fmt::format("'{}' argument {}", text, i + 1)));
    // The arguments are converted one by one before the call, so a bad one throws while the method
    // has not yet run.
    if (!invoke(args))
      throw ScriptError(fmt::format("'{}': the arguments do not fit the method", text));
  }

  // Tries the target in order: a global's field, then a component's "enabled" or registered field,
  // then the properties of the object.
  void set(const Step& s) {
    std::string text = s.target.text + "." + s.member;
    Node n = resolveTarget(s.target, s.target.text);
    // Throws, so the lines after a failed type check are not reached and get<bool>() is not called
    // on another type.
    auto fail = [&] {
      throw ScriptError(fmt::format("'{}': {} does not fit the field", text, s.value.dump()));
    };
    if (n.kind == Node::Kind::Global) {
      const GlobalField* f = n.global->field(s.member);
      if (!f) throw ScriptError(fmt::format("'{}': no field '{}'", n.global->name, s.member));
      if (!f->set) throw ScriptError(fmt::format("'{}' is read-only", text));
      if (!f->set(*world_, argument(s.value, f->desc, "'" + text + "'"))) fail();
      return;
    }
    // A component without a field of that name falls through to its object: setting "active" on
    // "Door#Hinge" then acts on the object Door, unless Hinge registers a field called active.
    if (n.kind == Node::Kind::Component) {
      if (s.member == "enabled") {
        if (!s.value.is_boolean()) fail();
        n.component->setEnabled(s.value.get<bool>());
        return;
      }
      if (const FieldInfo* f = n.component->type().field(s.member)) {
        if (!f->set(*n.component, argument(s.value, f->desc, "'" + text + "'"))) fail();
        return;
      }
    }
    if (!n.object) throw ScriptError(fmt::format("'{}' does not name an object", s.target.text));
    // Object properties that scripts may set.
    GameObject& o = *n.object;
    // Called just in the branches that take a vector, so a boolean or string value is not forced
    // through the conversion.
    auto vec = [&] {
      Value v = argument(s.value, TypeDesc{Kind::Vec3}, "'" + text + "'");
      return *v.as<Vec3>();
    };
    if (s.member == "active" || s.member == "activeSelf") {
      if (!s.value.is_boolean()) fail();
      o.setActive(s.value.get<bool>());
    } else if (s.member == "position") {
      o.transform().setPosition(vec());
    } else if (s.member == "localPosition") {
      o.transform().setLocalPosition(vec());
    } else if (s.member == "euler") {
      o.transform().setEuler(vec());
    } else if (s.member == "localScale") {
      o.transform().setLocalScale(vec());
    } else if (s.member == "tag") {
      if (!s.value.is_string()) fail();
      o.tag = s.value.get<std::string>();
    } else {
      throw ScriptError(
          fmt::format("'{}': no settable field or property '{}'", s.target.text, s.member));
    }
  }

  // --- Pointers

  Vec3 pointAt(const Step& s) {
    // Reduces the three ways of aiming to one screen point: the coordinates as written, the centre
    // of a UI element, or the projection of a ray.
    switch (s.where) {
      case Step::Where::At:
        return {s.x, s.y, 0};
      case Step::Where::On:
        return centreOf(s.on);
      case Step::Where::Ray:
        return rayScreenPoint(*world_, s.origin, s.direction);
    }
    return {};
  }

  // The layout runs first, because earlier steps may have changed the UI since it was last laid
  // out and the centre would be out of date.
  Vec3 centreOf(const std::string& path) {
    GameObject& o = objectAt(path);
    layoutUi(*world_);
    std::string error;
    auto c = elementCentre(o, error);
    if (!c) throw ScriptError(fmt::format("'{}': {}", path, error));
    return *c;
  }

  void pointer(const Step& s) {
    Vec3 p = pointAt(s);
    // The ray is set or cleared before the input call, so the event does not run with a ray left
    // by an earlier pointer step.
    if (s.where == Step::Where::Ray)
      setPointerRay(*world_, {p, s.origin, s.direction});
    else
      clearPointerRay(*world_);
    switch (s.press) {
      case Press::Down:
        in().pointerDown(p.x, p.y, s.pointerId, s.button);
        break;
      case Press::Up:
        in().pointerUp(p.x, p.y, s.pointerId, s.button);
        break;
      case Press::Move:
        in().pointerMove(p.x, p.y, s.pointerId);
        break;
      case Press::Tap:
        in().pointerDown(p.x, p.y, s.pointerId, s.button);
        // The release reuses the point of the press: an element that moves during the frame in
        // between is not followed.
        releases_.push_back({Release::Kind::Pointer, {}, s.button, p, s.pointerId});
        break;
    }
  }

  // Runs frames itself: one after the press, one after each of the five moves and one after the
  // release, 7 in all. Both centres are taken before the press, so a target that moves meanwhile
  // is not followed.
  void drag(const Step& s) {
    Vec3 from = centreOf(s.on), to = centreOf(s.to);
    clearPointerRay(*world_);
    // Down, a few moves (the first one past the drag threshold), then up over the target.
    constexpr int kMoves = 5;
    in().pointerDown(from.x, from.y, 0, 0);
    runFrames(1);
    for (int i = 1; i <= kMoves; ++i) {
      // From x 100 to x 200 the moves go to 120, 140, 160, 180 and 200, so the last one is already
      // on the target before the release.
      Vec3 p = lerp(from, to, float(i) / kMoves);
      in().pointerMove(p.x, p.y, 0);
      runFrames(1);
    }
    in().pointerUp(to.x, to.y, 0, 0);
    runFrames(1);
  }

  // --- Steps

  void spawn(const Step& s) {
    // Checked apart from instantiate() so that a mistyped name gets a clearer message than a
    // template that exists but cannot be created.
    if (!world_->resources().hasTemplate(s.text))
      throw ScriptError(fmt::format("no template '{}'", s.text));
    Transform* parent = s.parent.empty() ? nullptr : &objectAt(s.parent).transform();
    GameObject* o = world_->instantiate(s.text, s.at, Quat::euler(s.euler), parent);
    if (!o) throw ScriptError(fmt::format("cannot create '{}' (see the log)", s.text));
    // Without a name in the step the object keeps the one it was created with.
    if (!s.name.empty()) o->name = s.name;
  }

  void destroy(const Step& s) {
    Node n = resolveTarget(s.target, s.text);
    // "PATH#TYPE" alone removes that component; anything else removes the object.
    if (n.kind == Node::Kind::Component && s.target.subject == Query::Subject::TypeOnPath &&
        s.target.members.empty())
      world_->destroy(*n.component);
    else if (n.object)
      world_->destroy(*n.object);
    else
      throw ScriptError(fmt::format("'{}' does not name an object", s.text));
  }

  // A query's value; the coordinator of several clients answers some itself (net:buffered).
  Result value(const Query& q) {
    // The lookup goes by the query's text as written. A null from the coordinator means absent and
    // becomes an empty Result; a query it did not answer is evaluated on this client's world.
    if (given_.is_object() && given_.contains(q.text)) {
      const Json& v = given_[q.text];
      return v.is_null() ? Result() : Result(v);
    }
    return evaluator_->evaluate(q);
  }

  // Every client's value of a query: the coordinator's reading, or ours alone.
  std::vector<Result> everyClients(const std::string& query) {
    // One entry per client, in the coordinator's order: readings of 3 and null become a value and
    // an empty Result. Without such readings the list has a single entry, our own.
    std::vector<Result> all;
    if (same_.is_object() && same_.contains(query)) {
      for (const Json& v : same_[query]) all.push_back(v.is_null() ? Result() : Result(v));
      return all;
    }
    all.push_back(value(parseQuery(query)));
    return all;
  }

  // Stops at the first pair that is not met, so the message names that one and later pairs are not
  // read.
  void expect(const Step& s) {
    for (auto& [q, expected] : s.expects) {
      Result actual = value(q);
      if (meets(actual, expected, [this](const std::string& query) { return everyClients(query); }))
        continue;
      // A test across clients says what each of them read.
      std::string clients;
      std::vector<std::string> same;
      sameQueries(expected, same);
      for (const std::string& query : same) {
        Json all = Json::array();
        for (const Result& r : everyClients(query)) all.push_back(r ? *r : Json(nullptr));
        clients += fmt::format(" ('{}' on every client: {})", query, all.dump());
      }
      // Thrown as a Failure rather than a ScriptError, so the run ends with kExpectationFailed
      // instead of kScriptFault.
      throw Failure{kExpectationFailed, fmt::format("expect '{}': expected {}, got {}{}", q.text,
                                                    expected.dump(), describe(actual), clients)};
    }
  }

  // Writes one JSON object on one line. Absent values appear as null, so a reader can tell them
  // from queries that were not asked; "client" is there just for a run with a client index.
  void dump(const Step& s) {
    Json line = Json::object();
    line["step"] = s.number;
    if (client_ >= 0) line["client"] = client_;
    line["time"] = frameTime(world_->clock().time);
    Json values = Json::object();
    for (const Query& q : s.dumps) {
      Result r = value(q);
      values[q.text] = r ? *r : Json(nullptr);
    }
    line["values"] = std::move(values);
    // An indent of -1 keeps the object on one line, which the line-based output depends on. The
    // replace handler swaps invalid UTF-8 for a replacement character, where the default would
    // throw.
    line_(line.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  void screenshot(const Step& s) {
    // A script with screenshots can still pass without a render directory: the step is reported
    // and skipped.
    if (options_.renderDir.empty()) {
      report(fmt::format("step {}: screenshot '{}' skipped (no --render)", s.number, s.text));
      return;
    }
    // Made at the first screenshot and then reused, so a run without screenshots does not need a
    // working renderer.
    if (!offscreen_) {
      OffscreenFactory make = offscreenFactory();
      if (!make) throw ScriptError("rendering is unavailable in this build");
      std::string error;
      offscreen_ = make(kScreenWidth, kScreenHeight, error);
      if (!offscreen_) throw ScriptError(fmt::format("rendering is unavailable: {}", error));
    }
    std::error_code ec;
    fs::create_directories(options_.renderDir, ec);
    std::string error;
    fs::path file = fs::path(options_.renderDir) / s.text;
    if (!offscreen_->capture(*world_, file, error))
      throw ScriptError(fmt::format("screenshot '{}': {}", file.string(), error));
  }

  // Input steps just record their change; it reaches the game in the next frame. Apart from wait,
  // frames and drag, the steps here run no frames.
  void runStep(const Step& s) {
    switch (s.verb) {
      case Step::Verb::Wait:
      case Step::Verb::Frames:
        runFrames(s.frames);
        break;
      case Step::Verb::Load: {
        // A negative index means that the scene was given by name.
        bool ok = s.index >= 0 ? world_->loadScene(s.index) : world_->loadScene(s.text);
        if (!ok)
          throw ScriptError(s.index >= 0 ? fmt::format("cannot load build index {}", s.index)
                                         : fmt::format("cannot load scene '{}'", s.text));
        break;
      }
      case Step::Verb::Call:
        call(s);
        break;
      case Step::Verb::Set:
        set(s);
        break;
      case Step::Verb::Axis:
        for (auto& [name, value] : s.axes) in().setAxis(name, value);
        break;
      case Step::Verb::Key:
        // Down and tap both press the key; a tap also queues the release that runFrames() issues
        // after the next frame; up releases at once.
        if (s.press != Press::Up) in().keyDown(s.text);
        if (s.press == Press::Up) in().keyUp(s.text);
        if (s.press == Press::Tap) releases_.push_back({Release::Kind::Key, s.text, 0, {}});
        break;
      case Step::Verb::Mouse:
        // The button's number travels in the step's index. True is a press, so down and tap press
        // while up releases.
        in().mouseButton(s.index, s.press != Press::Up);
        if (s.press == Press::Tap) releases_.push_back({Release::Kind::Mouse, {}, s.index, {}});
        break;
      case Step::Verb::MouseMove:
        in().mouseMove(s.delta.x, s.delta.y);
        break;
      case Step::Verb::Pointer:
        pointer(s);
        break;
      case Step::Verb::Text:
        in().text(s.text);
        break;
      case Step::Verb::Scroll:
        in().scroll(s.x);
        break;
      case Step::Verb::Screen:
        setScreenSize(s.x, s.y);
        break;
      case Step::Verb::Drag:
        drag(s);
        break;
      case Step::Verb::Spawn:
        spawn(s);
        break;
      case Step::Verb::Destroy:
        destroy(s);
        break;
      case Step::Verb::Expect:
        expect(s);
        break;
      case Step::Verb::Dump:
        dump(s);
        break;
      case Step::Verb::Screenshot:
        screenshot(s);
        break;
      case Step::Verb::Settle:
      case Step::Verb::Server:
        // These steps concern the clients as a group, so a runner that meets one treats it as a
        // fault in the script.
        throw ScriptError("only the coordinator of several clients runs this step");
    }
  }

  const Options& options_;
  Script script_;
  LineSink line_;
  int started_ = kPassed;  // not kPassed: the client could not start
  // Declared before profile_, so it is destroyed after it: the store lets go of the file before
  // the file and its side files are removed.
  std::unique_ptr<TemporaryProfile> temporary_;
  std::unique_ptr<ProfileStore> profile_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Evaluator> evaluator_;
  Json given_, same_;  // what the coordinator read for the step it sent
  std::unique_ptr<OffscreenRenderer> offscreen_;
  // The second halves of taps, waiting for the next frame; they carry over from one step to the
  // next.
  std::vector<Release> releases_;
  // Negative for a lone run; otherwise it picks the client's profile list and labels its dump
  // lines.
  int client_ = -1;
  uint64_t framesRun_ = 0;
};

// A client in the coordinator's process: a thread of its own runs its runner, so the clients
// of a frame run side by side as processes would. The current world, the screen size and the
// log's keeper are the thread's; everything else a client keeps is in its world. Dump lines
// wait for the reply they come before, so they print in the order of client processes.
class InProcessClient : public Client {
 public:
  // The runner refers to the options_ copy and its sink fills dumps_, so both members are declared
  // before runner_.
  InProcessClient(const Options& options, const Script& script)
      : options_(options),
        runner_(options_, script, [this](const std::string& l) { dumps_.push_back(l); }),
        thread_([this] { serve(); }) {}

  // The thread uses the members, so it has to be joined before they are destroyed.
  ~InProcessClient() override { wait(); }

  // Holds a single command: the caller must take the reply before sending the next, or the earlier
  // command may be overwritten. Returns false once a finish was requested; a client that stopped
  // by itself shows in reply().
  bool send(const Json& command) override {
    std::lock_guard lock(mutex_);
    if (finishing_) return false;
    // Going through text puts the command through the same parser that serve() in Runner uses for
    // a client process.
    pending_ = parseLinkCommand(command.dump());
    if (pending_.kind == LinkCommand::Kind::Finish)
      finishing_ = true;
    else
      hasCommand_ = true;
    changed_.notify_all();
    return true;
  }

  // Blocks until the client answers or its thread ends. An answer left behind by an ended thread
  // is still delivered; false means that no more will come.
  bool reply(Json& out, const DumpSink& dump) override {
    std::vector<std::string> lines;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return hasReply_ || ended_; });
      if (!hasReply_) return false;
      hasReply_ = false;
      out = std::move(reply_);
      lines = std::move(lines_);
      lines_.clear();
    }
    // Printed after the lock is released, so a slow sink does not hold up the client's thread.
    for (const std::string& l : lines) dump(l);
    return true;
  }

  // Asks the thread to finish and joins it; a second call finds nothing to join and returns the
  // same status. The join makes reading status_ without the lock sound.
  int wait() override {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return status_;
  }

 private:
  // The client's thread: its start, then one command at a time until finish. What would end a
  // client process ends the client alone: the coordinator sees it stop.
  void serve() {
    log::keepIn(&log_);
    // Replaced just when end() returns, so an exception leaves the client with a fault.
    int status = kScriptFault;
    try {
      answer(runner_.begin());
      while (true) {
        LinkCommand cmd;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return hasCommand_ || finishing_; });
          // A waiting command is checked before the finish flag, so one sent ahead of wait() is
          // still carried out.
          if (!hasCommand_) break;
          hasCommand_ = false;
          // Copied under the lock but run outside it, since a step can take long and the
          // coordinator needs the mutex meanwhile.
          cmd = pending_;
        }
        answer(runner_.handle(cmd));
      }
      status = runner_.end();
    } catch (const std::exception& e) {
      report(fmt::format("client {}: {}", options_.clientIndex, e.what()));
      // Its world goes on its own thread, where its current world is.
      try {
        runner_.end();
      } catch (const std::exception&) {
      }
    }
    // The keeper points at log_, a member of this object, so it is unset before the thread ends.
    log::keepIn(nullptr);
    std::lock_guard lock(mutex_);
    status_ = status;
    // Set together with the status under the lock, so a reply() blocked on a client that stopped
    // wakes and returns false.
    ended_ = true;
    changed_.notify_all();
  }

  // Publishes the reply and the dump lines written since the last one under a single lock, so the
  // coordinator gets them together.
  void answer(Json r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
    lines_.insert(lines_.end(), std::make_move_iterator(dumps_.begin()),
                  std::make_move_iterator(dumps_.end()));
    dumps_.clear();
    hasReply_ = true;
    changed_.notify_all();
  }

  // A copy, because the runner holds a reference to it for as long as the thread runs.
  Options options_;
  std::vector<std::string> dumps_;  // written by the client's thread alone
  Runner runner_;
  log::Kept log_;  // the lines this client logged, for its "log" queries

  std::mutex mutex_;
  std::condition_variable changed_;
  LinkCommand pending_;
  // The command flag is cleared when the thread takes the command; the finish flag stays set for
  // good.
  bool hasCommand_ = false, finishing_ = false;
  Json reply_;
  std::vector<std::string> lines_;
  bool hasReply_ = false, ended_ = false;
  int status_ = kPassed;

  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

// Options and script are both copied into the client, so the caller's need not outlive the call.
std::unique_ptr<Client> startClientInProcess(const Options& options, const Script& script) {
  return std::make_unique<InProcessClient>(options, script);
}

int run(const Options& options) {
  // Made before anything else can print, and destroyed after the runner that writes through it.
  DumpOutput out;
  std::string text;
  if (!readFile(options.script, text)) {
    report(fmt::format("cannot read the script '{}'", options.script));
    return kScriptFault;
  }
  // Checked and exported before a client or world exists, so settings read later find the value;
  // the final 1 overwrites one already in the environment.
  if (!options.server.empty()) {
    if (!validServer(options.server)) {
      report(fmt::format("--server: expected HOST:PORT, not '{}'", options.server));
      return kScriptFault;
    }
    // The environment comes first among the settings' sources, so the game code's
    // settings::get("room.server") sees this.
    ::setenv("KOSTKA_ROOM_SERVER", options.server.c_str(), 1);
  }
  Script script;
  try {
    script = parseScript(text);
  } catch (const ScriptError& e) {
    report(fmt::format("{}: {}", options.script, e.what()));
    return kScriptFault;
  }
  // A single client's embedded room service takes a free port rather than the usual one, so
  // scenarios run side by side (and a game already open on this machine) never share a room.
  if (!script.clients && options.server.empty() && !std::getenv("KOSTKA_ROOM_PORT"))
    ::setenv("KOSTKA_ROOM_PORT", "0", 1);
  // A script with clients but no client index makes this process the coordinator. With an index it
  // serves as that client, and without clients it plays the script itself.
  if (script.clients && options.clientIndex < 0)
    return coordinate(options, script, [&out](const std::string& l) { out.line(l); });
  Runner runner(options, std::move(script), [&out](const std::string& l) { out.line(l); });
  return options.clientIndex >= 0 ? runner.serve() : runner.run();
}

}  // namespace kostka::sim
