#pragma once
// Queries and targets of the scenario runner: what `expect` and `dump` read and what `call`,
// `set`, `destroy` and the pointer verbs act on.
//
//   scene | time | sounds | log | profile:KEY | audio:PATH
//   count(FILTER,...) | objects(FILTER,...)     FILTER: tag=T tag~=S name=N name~=S type=TYPE
//   SUBJECT(.MEMBER)*
//     SUBJECT: PATH ("A/B", "//B" anywhere, "/A" the root object A), TYPE, TYPE[i],
//              PATH#TYPE, or a global target ("dane")
//     MEMBER:  a registered field, an object property, "enabled" on a component; a field
//              that holds an object or component is followed by further members;
//              NAME[i] picks an element of a list
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sim/common.h"
#include "engine/value.h"

namespace kostka {
class World;
class GameObject;
class Component;
struct TypeInfo;
struct GlobalTarget;
}  // namespace kostka

namespace kostka::sim {

struct Filter {
  enum class Key { Tag, Name, Type };
  Key key = Key::Tag;
  bool partial = false;  // "~=": contains
  std::string text;
  const TypeInfo* type = nullptr;
};

struct Member {
  std::string name;
  int index = -1;  // >= 0: an element of the list the member holds
};

struct Query {
  enum class Kind { Scene, Time, Sounds, Log, Overlay, Profile, Audio, Count, Objects, Chain, Net };
  enum class Subject { Path, Type, TypeOnPath, Global };

  Kind kind = Kind::Chain;
  std::string text;  // as written
  std::string arg;   // the profile key or the audio source's path
  std::vector<Filter> filters;

  Subject subject = Subject::Path;
  std::string path;
  const TypeInfo* type = nullptr;
  int typeIndex = 0;
  const GlobalTarget* global = nullptr;
  std::vector<Member> members;
};

// Throws ScriptError naming what is wrong.
Query parseQuery(std::string_view text);
// "TARGET.NAME": the target and the member named last (a method or a field).
std::pair<Query, std::string> parseTargetMember(std::string_view text);

// What a query or a target leads to.
struct Node {
  enum class Kind { Absent, Object, Component, Global, Value, Json };
  Kind kind = Kind::Absent;
  GameObject* object = nullptr;
  Component* component = nullptr;
  const GlobalTarget* global = nullptr;
  Value value;
  Json json;
};

// Reads of things kept by the runner rather than the world.
struct QueryHooks {
  // The UI properties of an object: text, interactable, isOn, sprite; empty: absent.
  std::function<Result(GameObject&, const std::string& property)> uiProperty;
  // Clips played by the audio source on the object since the last read; empty: absent.
  std::function<Result(GameObject&)> audioPlayed;
  // The current state and the parameters of the animation on an object.
  std::function<Result(GameObject&)> animState;
  std::function<Result(GameObject&, const std::string& param)> animParam;
};

class Evaluator {
 public:
  Evaluator(World& world, QueryHooks hooks = {}) : world_(world), hooks_(std::move(hooks)) {}

  Result evaluate(const Query& q);
  // The subject and members of a chain query.
  Node resolve(const Query& q);
  GameObject* findPath(std::string_view path) const;
  // An argument naming an object: a PATH or a TARGET (its component's object).
  GameObject* findObjectArgument(std::string_view text);

 private:
  Node subject(const Query& q);
  Node member(const Node& n, const Member& m);
  Node objectProperty(GameObject& o, const std::string& name);
  Result finish(const Node& n);

  World& world_;
  QueryHooks hooks_;
};

Node nodeOf(const Value& v);
bool matchesFilters(const GameObject& o, const std::vector<Filter>& filters);

}  // namespace kostka::sim
