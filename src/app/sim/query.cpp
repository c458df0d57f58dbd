/*
 * Turns the text of a query into a Query and answers it against the world. Parsing settles the
 * kind, the component types, the filters and the form of member names; whether a member exists
 * shows only on evaluation. Fixed kinds are answered directly, while a chain such as
 * TYPE.field.name starts at a subject, steps from Node to Node through member, and is made into
 * JSON by finish. Something that is not there gives an empty Result, but a name that means nothing
 * throws ScriptError. Some properties come from hooks_, which may be unset.
 */
#include "app/sim/query.h"

#include <fmt/format.h>

#include <cmath>

#include "app/sim/net_queries.h"
#include "engine/game_object.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/ui/gui.h"
#include "engine/ui/rect.h"
#include "engine/world.h"

namespace kostka::sim {
namespace {

// The cast matters: isalnum is undefined for negative char values, which bytes outside ASCII can
// be. A leading digit is accepted.
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// "name[3]" -> "name", 3; "name" -> "name", -1. False when the brackets are malformed.
bool splitIndex(std::string_view s, std::string& name, int& index) {
  index = -1;
  auto open = s.find('[');
  if (open == std::string_view::npos) {
    name = std::string(s);
    return s.find(']') == std::string_view::npos;
  }
  // Demands a closing bracket at the very end and at least one digit: "a[3]" has open = 1 and size
  // 4, so 3 > 3 is false and it passes; "a[]" has size 3, so 3 > 2 rejects it.
  if (s.back() != ']' || open + 2 > s.size() - 1) return false;
  std::string_view digits = s.substr(open + 1, s.size() - open - 2);
  int n = 0;
  for (char c : digits) {
    // Tested before the multiplication, so n reaches at most 10'000'000 * 10 + 9, which fits an
    // int.
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 10'000'000) return false;
    n = n * 10 + (c - '0');
  }
  name = std::string(s.substr(0, open));
  index = n;
  return true;
}

// Callers keep the address of the result in a Filter or Query, so the registered type has to
// outlive them.
const TypeInfo& typeNamed(std::string_view name, std::string_view query) {
  const TypeInfo* t = TypeRegistry::instance().find(name);
  if (!t) throw ScriptError(fmt::format("'{}': no component type '{}'", query, name));
  return *t;
}

// Splits the body at commas, so a filter's text cannot hold one. An empty clause, from "count()"
// or a trailing comma, has no '=' and throws.
std::vector<Filter> parseFilters(std::string_view body, std::string_view query) {
  std::vector<Filter> out;
  while (true) {
    size_t comma = body.find(',');
    std::string_view clause = body.substr(0, comma);
    Filter f;
    // "~=" is looked for first because the search for '=' would also hit its second character and
    // leave "name~" as the key.
    size_t op = clause.find("~=");
    size_t opLen = 2;
    if (op == std::string_view::npos) {
      op = clause.find('=');
      opLen = 1;
    } else {
      f.partial = true;
    }
    if (op == std::string_view::npos)
      throw ScriptError(fmt::format("'{}': expected KEY=VALUE or KEY~=TEXT", query));
    std::string_view key = clause.substr(0, op);
    f.text = std::string(clause.substr(op + opLen));
    if (key == "tag") {
      f.key = Filter::Key::Tag;
    } else if (key == "name") {
      // Tag and name compare the text as written, with no wildcards; partial makes them a
      // substring search.
      f.key = Filter::Key::Name;
    } else if (key == "type" && !f.partial) {
      f.key = Filter::Key::Type;
      // Resolved while parsing, so a misspelt type throws here instead of quietly matching
      // nothing. "type~=" goes to the error below, as a type has no partial match.
      f.type = &typeNamed(f.text, query);
    } else {
      throw ScriptError(fmt::format("'{}': unknown filter '{}' (tag=, tag~=, name=, name~=, type=)",
                                    query, clause));
    }
    out.push_back(std::move(f));
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  return out;
}

// Members after the subject: "a.b[2].anim.param:x" -> a, b[2], anim.param:x.
std::vector<Member> parseMembers(std::string_view rest, std::string_view query) {
  std::vector<Member> out;
  while (!rest.empty()) {
    size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    // A dot was found but nothing follows it. Without this test the loop would simply end and
    // accept "a.".
    if (dot != std::string_view::npos && rest.empty())
      throw ScriptError(fmt::format("'{}': ends with '.'", query));
    std::string combined;
    if (part == "anim") {
      // The animation's properties are written anim.state and anim.param:NAME.
      size_t next = rest.find('.');
      // The next dot ends the parameter's name, so a name with a dot cannot be written. A lone
      // "anim" leaves sub empty and throws.
      std::string_view sub = rest.substr(0, next);
      if (sub != "state" && !sub.starts_with("param:"))
        throw ScriptError(fmt::format("'{}': expected anim.state or anim.param:NAME", query));
      combined = fmt::format("anim.{}", sub);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
      // The two parts become one member, since objectProperty knows them as "anim.state" and
      // "anim.param:NAME". The index stays -1, as brackets are not split off here.
      out.push_back({combined, -1});
      continue;
    }
    Member m;
    // The index is cut off first, so only the bare name has to be an identifier: "items[2]"
    // becomes items and 2.
    if (!splitIndex(part, m.name, m.index) || !isIdentifier(m.name))
      throw ScriptError(fmt::format("'{}': '{}' is not a member name", query, part));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

Query parseQuery(std::string_view text) {
  Query q;
  q.text = std::string(text);
  if (text.empty()) throw ScriptError("empty query");
  // The fixed words are compared with the whole text before anything else, so they win over a
  // type, global or object of the same name.
  if (text == "scene") return q.kind = Query::Kind::Scene, q;
  if (text == "time") return q.kind = Query::Kind::Time, q;
  if (text == "sounds") return q.kind = Query::Kind::Sounds, q;
  if (text == "log") return q.kind = Query::Kind::Log, q;
  if (text == "overlay") return q.kind = Query::Kind::Overlay, q;
  if (text.starts_with("profile:")) {
    q.kind = Query::Kind::Profile;
    q.arg = std::string(text.substr(8));
    if (q.arg.empty()) throw ScriptError("'profile:' needs a key");
    return q;
  }
  if (isNetQuery(text)) {
    checkNetQuery(text);
    return q.kind = Query::Kind::Net, q;
  }
  if (text.starts_with("audio:")) {
    q.kind = Query::Kind::Audio;
    q.arg = std::string(text.substr(6));
    if (q.arg.empty()) throw ScriptError("'audio:' needs an object path");
    return q;
  }
  // Both forms hold only filters between the brackets. For "count(tag=x)" the size is 12, and 12 -
  // 6 - 1 leaves the 5 characters "tag=x".
  for (auto [prefix, kind] :
       {std::pair{"count(", Query::Kind::Count}, std::pair{"objects(", Query::Kind::Objects}}) {
    if (!text.starts_with(prefix)) continue;
    if (!text.ends_with(")")) throw ScriptError(fmt::format("'{}': missing ')'", text));
    std::string_view p(prefix);
    q.kind = kind;
    q.filters = parseFilters(text.substr(p.size(), text.size() - p.size() - 1), text);
    return q;
  }

  // A chain. The subject runs to the first '.', or past "#TYPE" when there is one, so that
  // paths with a type may hold dots.
  q.kind = Query::Kind::Chain;
  std::string_view rest;
  // In "/a.b#Ball.speed" the path is "/a.b", the type Ball and the first member speed; dots before
  // the '#' are left alone.
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    q.subject = Query::Subject::TypeOnPath;
    q.path = std::string(text.substr(0, hash));
    std::string_view after = text.substr(hash + 1);
    size_t dot = after.find('.');
    q.type = &typeNamed(after.substr(0, dot), text);
    if (q.path.empty()) throw ScriptError(fmt::format("'{}': missing the path before '#'", text));
    if (dot != std::string_view::npos) {
      rest = after.substr(dot + 1);
      if (rest.empty()) throw ScriptError(fmt::format("'{}': ends with '.'", text));
    }
  } else {
    size_t dot = text.find('.');
    // "//a.b" and "/a" are paths even when a type has that name.
    std::string_view head = text.substr(0, dot);
    if (dot != std::string_view::npos) {
      rest = text.substr(dot + 1);
      if (rest.empty()) throw ScriptError(fmt::format("'{}': ends with '.'", text));
    }
    if (head.empty()) throw ScriptError(fmt::format("'{}': missing the subject", text));
    std::string name;
    int index = -1;
    // The order decides what a bare word means: a global first, then TYPE[index], then a type, and
    // a path last. A mistyped type name therefore becomes a path, which may find nothing, and not
    // a parse error.
    if (const GlobalTarget* g = GlobalTargets::instance().find(head)) {
      q.subject = Query::Subject::Global;
      q.global = g;
    } else if (head.find('/') == std::string_view::npos &&
               head.find('[') != std::string_view::npos) {
      if (!splitIndex(head, name, index) || index < 0)
        throw ScriptError(fmt::format("'{}': expected TYPE[index]", text));
      q.subject = Query::Subject::Type;
      q.type = &typeNamed(name, text);
      q.typeIndex = index;
    } else if (head.find('/') == std::string_view::npos && TypeRegistry::instance().find(head)) {
      q.subject = Query::Subject::Type;
      q.type = TypeRegistry::instance().find(head);
    } else {
      q.subject = Query::Subject::Path;
      q.path = std::string(head);
    }
  }
  q.members = parseMembers(rest, text);
  return q;
}

// Splits a text that names something to act on: "Ball[2].speed" gives the query "Ball[2]" and the
// name "speed". "/a.b#Ball" throws, because its last dot lies before the '#'.
std::pair<Query, std::string> parseTargetMember(std::string_view text) {
  // The member is after the last '.', unless that dot belongs to a path before "#TYPE".
  size_t dot = text.rfind('.');
  size_t hash = text.find('#');
  if (dot == std::string_view::npos || (hash != std::string_view::npos && dot < hash))
    throw ScriptError(fmt::format("'{}': expected TARGET.NAME", text));
  std::string name(text.substr(dot + 1));
  if (!isIdentifier(name)) throw ScriptError(fmt::format("'{}': '{}' is not a name", text, name));
  return {parseQuery(text.substr(0, dot)), name};
}

// Decides whether a chain can go on from a value. References to objects and components become
// nodes with members of their own; anything else is a plain value. A null or destroyed target
// leaves the default node, which stands for nothing found.
Node nodeOf(const Value& v) {
  Node n;
  if (auto o = v.as<Ref<GameObject>>()) {
    if (GameObject* p = o->get(); p && !p->destroyed()) {
      n.kind = Node::Kind::Object;
      n.object = p;
    }
    return n;
  }
  if (auto c = v.as<Ref<Component>>()) {
    if (Component* p = c->get(); p && !p->isDestroyed() && !p->gameObject().destroyed()) {
      n.kind = Node::Kind::Component;
      n.component = p;
      // The owner is filled in as well, because member and finish read n.object for component
      // nodes.
      n.object = &p->gameObject();
    }
    return n;
  }
  n.kind = Node::Kind::Value;
  n.value = v;
  return n;
}

// All filters have to hold, and an empty list matches any object. A type filter also accepts
// derived types and ignores destroyed components.
bool matchesFilters(const GameObject& o, const std::vector<Filter>& filters) {
  for (const Filter& f : filters) {
    switch (f.key) {
      case Filter::Key::Tag:
        if (f.partial ? o.tag.find(f.text) == std::string::npos : o.tag != f.text) return false;
        break;
      case Filter::Key::Name:
        if (f.partial ? o.name.find(f.text) == std::string::npos : o.name != f.text) return false;
        break;
      case Filter::Key::Type: {
        bool has = false;
        for (auto& c : o.components())
          if (!c->isDestroyed() && c->type().isA(*f.type)) has = true;
        if (!has) return false;
        break;
      }
    }
  }
  return true;
}

// "//NAME/REST" looks for an object called NAME anywhere, then for REST beneath it; other paths go
// to the world's own lookup.
GameObject* Evaluator::findPath(std::string_view path) const {
  if (path.starts_with("//")) {
    path.remove_prefix(2);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    GameObject* found = nullptr;
    world_.visit(
        [&](GameObject& o) {
          if (o.name == first) {
            if (rest.empty()) {
              found = &o;
            } else if (Transform* t = o.transform().find(rest)) {
              found = &t->gameObject();
            }
          }
          // Goes on while nothing is found, so a NAME without REST does not end the search: with
          // two objects "Panel" of which only the second holds "Ok", "//Panel/Ok" finds the second
          // one's.
          return found == nullptr;
        },
        true);
    return found;
  }
  return world_.find(path);
}

// Accepts either a query or a path. Text with '#', a type's name, or brackets without a slash is
// parsed and resolved, and a component then yields the object it sits on. The result is null when
// nothing is found.
GameObject* Evaluator::findObjectArgument(std::string_view text) {
  if (text.find('#') != std::string_view::npos || TypeRegistry::instance().find(text) ||
      (text.find('/') == std::string_view::npos && text.find('[') != std::string_view::npos)) {
    Node n = resolve(parseQuery(text));
    return n.object;
  }
  return findPath(text);
}

Node Evaluator::subject(const Query& q) {
  Node n;
  switch (q.subject) {
    case Query::Subject::Global:
      n.kind = Node::Kind::Global;
      n.global = q.global;
      return n;
    case Query::Subject::Path:
      if (GameObject* o = findPath(q.path)) {
        n.kind = Node::Kind::Object;
        n.object = o;
      }
      return n;
    case Query::Subject::TypeOnPath:
      // Takes the first live component of the type, or of one derived from it, in the object's own
      // order.
      if (GameObject* o = findPath(q.path))
        for (auto& c : o->components())
          if (!c->isDestroyed() && c->type().isA(*q.type)) {
            n.kind = Node::Kind::Component;
            n.component = c.get();
            n.object = o;
            return n;
          }
      return n;
    case Query::Subject::Type: {
      int seen = 0;
      world_.visit(
          [&](GameObject& o) {
            for (auto& c : o.components())
              if (!c->isDestroyed() && c->type().isA(*q.type) && seen++ == q.typeIndex) {
                n.kind = Node::Kind::Component;
                n.component = c.get();
                n.object = &o;
                return false;
              }
            return true;
          },
          false);
      return n;
    }
  }
  return n;
}

// Works out one named property. The node starts as JSON, and branches that find nothing or lead to
// another object change its kind. An unknown name throws, which member relies on for its own
// message.
Node Evaluator::objectProperty(GameObject& o, const std::string& name) {
  Node n;
  n.kind = Node::Kind::Json;
  Transform& t = o.transform();
  auto vec = [](Vec3 v) { return valueJson(Value(v)); };
  if (name == "active") {
    n.json = o.activeInHierarchy();
  } else if (name == "activeSelf") {
    n.json = o.activeSelf();
  } else if (name == "position") {
    n.json = vec(t.position());
  } else if (name == "localPosition") {
    n.json = vec(t.localPosition());
  } else if (name == "euler" || name == "localEuler") {
    // Angles a hair below 360 read as 0, and to a ten-thousandth of a degree, so that turns
    // read the same whichever way the sums rounded.
    Vec3 e = name == "euler" ? t.euler() : t.localEuler();
    for (int i = 0; i < 3; ++i) {
      // Rounding has to come before the test: 359.99998 is below 360, becomes 360 here and only
      // then wraps to 0.
      float a = std::round(e[i] * 1e4f) / 1e4f;
      if (a >= 360.0f) a -= 360.0f;
      e[i] = a;
    }
    n.json = vec(e);
  } else if (name == "localScale") {
    n.json = vec(t.localScale());
  } else if (name == "name") {
    n.json = o.name;
  } else if (name == "tag") {
    n.json = o.tag;
  } else if (name == "layer") {
    n.json = o.layer;
  } else if (name == "childCount") {
    // Destroyed children can still be in the list; skipping them here and under "children" keeps
    // the two answers in step.
    int count = 0;
    for (Transform* c : t.children())
      if (!c->gameObject().destroyed()) ++count;
    n.json = count;
  } else if (name == "children") {
    n.json = Json::array();
    for (Transform* c : t.children())
      if (!c->gameObject().destroyed()) n.json.push_back(c->gameObject().name);
  } else if (name == "components") {
    n.json = Json::array();
    for (auto& c : o.components())
      if (!c->isDestroyed()) n.json.push_back(c->typeName());
  } else if (name == "parent") {
    if (!t.parent()) {
      n.json = nullptr;
    } else {
      n.kind = Node::Kind::Object;
      // An object node and not a path, so the chain can go on, as in "/a/b.parent.position". A
      // root gives JSON null, on which a further member throws.
      n.object = &t.parent()->gameObject();
    }
  } else if (name == "screenBox") {
    // Where a UI element is on the screen, as the pointer verbs' "on" aims at its centre.
    const UiRect* rect = o.component<UiRect>();
    if (!rect) {
      n.kind = Node::Kind::Absent;
      return n;
    }
    const UiBox b = rect->screenBox();
    n.json = Json::array({floatJson(b.x), floatJson(b.y), floatJson(b.width), floatJson(b.height)});
  } else if (name == "text" || name == "interactable" || name == "isOn" || name == "sprite" ||
             name == "color") {
    if (hooks_.uiProperty) {
      // When the hook is set its answer is final, and no component fields are tried after it.
      Result r = hooks_.uiProperty(o, name);
      if (!r)
        n.kind = Node::Kind::Absent;
      else
        n.json = *r;
      return n;
    }
    // Without the UI model: the field of that name of the first component that has one.
    for (auto& c : o.components()) {
      if (c->isDestroyed()) continue;
      // Goes through nodeOf, so a field that refers to an object or component can be followed
      // further.
      if (const FieldInfo* f = c->type().field(name)) return nodeOf(f->get(*c));
    }
    n.kind = Node::Kind::Absent;
  } else if (name == "anim.state") {
    // A missing hook is an error, so a script cannot mistake it for an object without an animation
    // state, which is absent.
    if (!hooks_.animState) throw ScriptError("animation queries are unavailable in this build");
    Result r = hooks_.animState(o);
    if (!r)
      n.kind = Node::Kind::Absent;
    else
      n.json = *r;
  } else if (name.starts_with("anim.param:")) {
    if (!hooks_.animParam) throw ScriptError("animation queries are unavailable in this build");
    // 11 is the length of "anim.param:".
    Result r = hooks_.animParam(o, name.substr(11));
    if (!r)
      n.kind = Node::Kind::Absent;
    else
      n.json = *r;
  } else if (isNetObjectProperty(name)) {
    Result r = netObjectProperty(o, name);
    if (!r)
      n.kind = Node::Kind::Absent;
    else
      n.json = *r;
  } else {
    throw ScriptError(fmt::format("objects have no property '{}'", name));
  }
  return n;
}

// Takes one step of a chain in two parts: the switch finds the named member, then the index, if
// one was written, picks an element of it.
Node Evaluator::member(const Node& n, const Member& m) {
  Node out;
  switch (n.kind) {
    case Node::Kind::Absent:
      // Absence carries through the rest of the chain, so names after a missing object are not
      // checked.
      return out;
    case Node::Kind::Global: {
      const GlobalField* f = n.global->field(m.name);
      if (!f) throw ScriptError(fmt::format("'{}' has no field '{}'", n.global->name, m.name));
      out = nodeOf(f->get(world_));
      break;
    }
    case Node::Kind::Component: {
      // Handled before the type's fields, so a field called "enabled" would not be reached.
      if (m.name == "enabled") {
        out.kind = Node::Kind::Json;
        out.json = n.component->enabled();
      } else if (const FieldInfo* f = n.component->type().field(m.name)) {
        out = nodeOf(f->get(*n.component));
      } else {
        try {
          // A component without such a field answers with its object's property, so TYPE.position
          // works. A field of the same name comes first. The error is reworded to name the
          // component's type.
          out = objectProperty(*n.object, m.name);
        } catch (const ScriptError&) {
          throw ScriptError(
              fmt::format("'{}' has no field or property '{}'", n.component->typeName(), m.name));
        }
      }
      break;
    }
    case Node::Kind::Object:
      if (m.name == "enabled")
        throw ScriptError("'enabled' belongs to a component: write PATH#TYPE.enabled");
      out = objectProperty(*n.object, m.name);
      break;
    case Node::Kind::Value:
    case Node::Kind::Json:
      throw ScriptError(fmt::format("a plain value has no member '{}'", m.name));
  }
  if (m.index < 0) return out;
  if (out.kind == Node::Kind::Absent) return out;
  if (out.kind == Node::Kind::Value) {
    auto list = out.value.as<Value::List>();
    if (!list) throw ScriptError(fmt::format("'{}' is not a list", m.name));
    // An index past the end is absent and not an error: with three elements, [3] gives no result.
    // Indexing something that is not a list throws.
    if (size_t(m.index) >= list->size()) return Node{};
    // Elements of a list pass through nodeOf too, so a list of references can be indexed and then
    // followed.
    return nodeOf((*list)[size_t(m.index)]);
  }
  // Properties built as JSON arrays can be indexed as well: children[0] is the first child's name.
  // The element is plain JSON and has no members.
  if (out.kind == Node::Kind::Json && out.json.is_array()) {
    if (size_t(m.index) >= out.json.size()) return Node{};
    Node e;
    e.kind = Node::Kind::Json;
    e.json = out.json[size_t(m.index)];
    return e;
  }
  throw ScriptError(fmt::format("'{}' is not a list", m.name));
}

// Walks the chain from its subject, one member at a time. Other kinds of query have no node, so
// they are refused.
Node Evaluator::resolve(const Query& q) {
  if (q.kind != Query::Kind::Chain)
    throw ScriptError(fmt::format("'{}' does not name an object or a component", q.text));
  Node n = subject(q);
  for (const Member& m : q.members) {
    try {
      n = member(n, m);
    } catch (const ScriptError& e) {
      // member knows only the name it was given, so the full query text is put in front of its
      // message here.
      throw ScriptError(fmt::format("'{}': {}", q.text, e.what()));
    }
  }
  return n;
}

// An object and a component on it both read as the object's path, so the answer does not tell them
// apart.
Result Evaluator::finish(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Absent:
      return std::nullopt;
    case Node::Kind::Object:
    case Node::Kind::Component:
      return Json(objectPath(*n.object));
    case Node::Kind::Value:
      return valueJson(n.value);
    case Node::Kind::Json:
      return n.json;
    case Node::Kind::Global: {
      Json all = Json::object();
      // A global named without a member answers with all its fields as one object.
      for (auto& f : n.global->fields) all[f.name] = valueJson(f.get(world_));
      return all;
    }
  }
  return std::nullopt;
}

Result Evaluator::evaluate(const Query& q) {
  switch (q.kind) {
    case Query::Kind::Scene:
      return Json(world_.sceneName());
    case Query::Kind::Time: {
      return Json(frameTime(world_.clock().sinceSceneLoad()));
    }
    case Query::Kind::Sounds: {
      Json a = Json::array();
      for (int s : takeGameSounds(world_)) a.push_back(s);
      return a;
    }
    case Query::Kind::Log: {
      Json a = Json::array();
      // Log lines carry what others sent (names, methods, files): bytes that are not UTF-8
      // become U+FFFD, so the answer can be written out.
      for (auto& line : log::takeRecent())
        a.push_back(Json::parse(Json(line).dump(-1, ' ', false, Json::error_handler_t::replace)));
      return a;
    }
    case Query::Kind::Overlay: {
      // What the overlay hooks draw on the runner's screen as the world stands now.
      Gui gui;
      drawOverlays(world_, gui);
      // Indexed by the numeric value of GuiCommand::Kind, so the names have to follow the enum's
      // order, and a new kind needs a name here or the lookup runs past the end.
      static const char* kKinds[] = {"box", "text", "button", "picture"};
      Json a = Json::array();
      for (const GuiCommand& c : gui.commands()) {
        Json e = {{"kind", kKinds[int(c.kind)]},
                  {"rect", {c.rect.x, c.rect.y, c.rect.width, c.rect.height}}};
        if (c.kind != GuiCommand::Kind::Box) e["text"] = c.text;
        if (c.kind == GuiCommand::Kind::Text) e["fontSize"] = c.style.fontSize;
        a.push_back(std::move(e));
      }
      return a;
    }
    case Query::Kind::Profile: {
      const ProfileStore::Stored* s = world_.profile().find(q.arg);
      if (!s) return std::nullopt;
      // The stored type decides the JSON type. After int and float the value has to be a string,
      // since std::get throws for any other alternative.
      if (auto i = std::get_if<int>(s)) return Json(*i);
      if (auto f = std::get_if<float>(s)) return floatJson(*f);
      return Json(std::get<std::string>(*s));
    }
    case Query::Kind::Audio: {
      GameObject* o = findPath(q.arg);
      // The object is looked up before the hook is tested, so a missing object is absent even when
      // there is no audio hook.
      if (!o) return std::nullopt;
      if (!hooks_.audioPlayed) throw ScriptError("audio queries are unavailable in this build");
      return hooks_.audioPlayed(*o);
    }
    case Query::Kind::Count: {
      int count = 0;
      world_.visit(
          [&](GameObject& o) {
            // Counts objects, not components: one with two components of the type counts once
            // here, while TYPE[index] numbers both.
            if (matchesFilters(o, q.filters)) ++count;
            return true;
          },
          false);
      return Json(count);
    }
    case Query::Kind::Objects: {
      Json list = Json::array();
      world_.visit(
          [&](GameObject& o) {
            if (!matchesFilters(o, q.filters)) return true;
            Json e = Json::object();
            e["name"] = o.name;
            e["tag"] = o.tag;
            // Read through objectProperty, so the angles get the same rounding as PATH.euler and
            // the two can be compared.
            e["position"] = objectProperty(o, "position").json;
            e["euler"] = objectProperty(o, "euler").json;
            Transform* p = o.transform().parent();
            e["parent"] = p ? Json(objectPath(p->gameObject())) : Json(nullptr);
            list.push_back(std::move(e));
            return true;
          },
          false);
      return list;
    }
    case Query::Kind::Chain:
      return finish(resolve(q));
    case Query::Kind::Net:
      return netQuery(world_, q.text);
  }
  return std::nullopt;
}

}  // namespace kostka::sim
