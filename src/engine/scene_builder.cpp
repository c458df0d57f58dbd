/*
 * Turns scene and template JSON into trees of game objects with components, in two passes. The
 * first walks the descriptions recursively, makes the objects, applies names, transforms and flags
 * at once and queues component fields in pending_. The second, resolvePending, sets the queued
 * fields, so a reference may name an object described further down the file. A template's first
 * build is also noted in made_ and turned into a plan, and while the resources hold that plan,
 * later builds replay it instead of walking the JSON. New objects gather in objects_, and error_
 * holds the message of the first failure.
 */
#include "engine/scene_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

using nlohmann::json;

namespace {

// Deeper object trees than any scene needs; the cap keeps a hostile file from the stack's end.
constexpr int kMaxObjectDepth = 100;

// Needs exactly three finite numbers. `out` is written only after every element has passed, so a
// refused value leaves it as it was.
bool readVec3(const json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (auto& e : j)
    if (!finiteFloat(e)) return false;
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

// Takes either {"euler": [x, y, z]} or four numbers in the order x, y, z, w. The four numbers are
// normalized, so a file may give them rounded or unscaled.
bool readQuat(const json& j, Quat& out) {
  if (j.is_object() && j.contains("euler")) {
    Vec3 e;
    if (!readVec3(j["euler"], e)) return false;
    out = Quat::euler(e);
    return true;
  }
  if (!j.is_array() || j.size() != 4) return false;
  for (auto& e : j)
    if (!finiteFloat(e)) return false;
  out =
      Quat{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()}.normalized();
  return true;
}

// Takes "#rrggbb", "#rrggbbaa" or a list of three or four finite numbers; without an alpha the
// colour is opaque. "#ff8000" gives 255/255 = 1, 128/255 = about 0.502, 0 and alpha 1. List
// numbers are not clamped to 0..1.
bool readColor(const json& j, Color& out) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
    // Must run before hex() is first called: std::stoi throws on text that has no hex digits and
    // stops quietly at the first wrong character after a right one.
    for (size_t i = 1; i < s.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    out = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
    return true;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
  for (auto& e : j)
    if (!finiteFloat(e)) return false;
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
         j.size() == 4 ? j[3].get<float>() : 1.0f};
  return true;
}

}  // namespace

// Tests the value after narrowing to float, not as the double JSON holds: 1e39 is a fine double
// but becomes infinity as a float, so it is refused.
bool finiteFloat(const json& j) {
  return j.is_number() && std::isfinite(j.get<float>());
}

bool fitsInt(const json& j) {
  // The parser stores non-negative integers as unsigned, so they are compared unsigned first. Read
  // as int64_t, 18446744073709551615 would turn into -1 and pass the range test below.
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= uint64_t(INT32_MAX);
  return j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
}

// Converts one JSON value to the kind `desc` asks for; `out` is assigned only on success and
// `error` only on failure. Either callback may be empty: without `resolve` every non-null object
// path fails, and without `templateExists` template paths are taken unchecked.
bool jsonToValue(const json& j, const TypeDesc& desc,
                 const std::function<GameObject*(std::string_view)>& resolve,
                 const std::function<bool(std::string_view)>& templateExists, Value& out,
                 std::string& error) {
  auto bad = [&] {
    error = fmt::format("expected {}, got {}", desc.describe(), j.dump());
    return false;
  };
  switch (desc.kind) {
    case Kind::Bool:
      if (!j.is_boolean()) return bad();
      out = Value(j.get<bool>());
      return true;
    case Kind::Int: {
      // Only numbers an int holds: others would wrap or be undefined to convert.
      auto fits = [](double d) { return d >= -2147483648.0 && d <= 2147483647.0; };
      if (fitsInt(j)) {
        out = Value(j.get<int>());
        return true;
      }
      // Whole numbers written as floats count as ints: 3.0 and 2e3 are taken as 3 and 2000, while
      // 3.5 fails the floor test.
      if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>() &&
          fits(j.get<double>())) {
        out = Value(int(j.get<double>()));
        return true;
      }
      return bad();
    }
    case Kind::Float:
      if (!finiteFloat(j)) return bad();
      out = Value(j.get<float>());
      return true;
    case Kind::String:
      if (!j.is_string()) return bad();
      out = Value(j.get<std::string>());
      return true;
    case Kind::Vec3: {
      Vec3 v;
      if (!readVec3(j, v)) return bad();
      out = Value(v);
      return true;
    }
    case Kind::Quat: {
      Quat q;
      if (!readQuat(j, q)) return bad();
      out = Value(q);
      return true;
    }
    case Kind::Color: {
      Color c;
      if (!readColor(j, c)) return bad();
      out = Value(c);
      return true;
    }
    case Kind::Enum:
      if (j.is_number_integer()) {
        // One of the named values' numbers (any int when the values have no names): a
        // number past them would index past the tables kept per value.
        if (!fitsInt(j)) return bad();
        int n = j.get<int>();
        // With three names, the numbers 0 to 2 pass and 3 is refused. Unlike an Int field, an enum
        // does not take 1.0, as that is not stored as an integer.
        if (!desc.enumAnyNumber && !desc.enumNames.empty() &&
            (n < 0 || n >= int(desc.enumNames.size())))
          return bad();
        out = Value(n);
        return true;
      }
      // A name is stored as its position in enumNames, so the last of three names gives 2. The
      // match is exact, including case.
      if (j.is_string()) {
        auto name = j.get<std::string>();
        for (size_t i = 0; i < desc.enumNames.size(); ++i)
          if (desc.enumNames[i] == name) {
            out = Value(int(i));
            return true;
          }
      }
      return bad();
    case Kind::Template:
      // Null means no template and skips the existence check.
      if (j.is_null()) {
        out = Value(TemplateRef{});
        return true;
      }
      if (!j.is_string()) return bad();
      if (templateExists && !templateExists(j.get<std::string>())) {
        error = fmt::format("no template '{}'", j.get<std::string>());
        return false;
      }
      out = Value(TemplateRef{j.get<std::string>()});
      return true;
    case Kind::Object:
    case Kind::Component: {
      // Null is a valid, empty reference, while a path that leads nowhere is an error.
      if (j.is_null()) {
        out = desc.kind == Kind::Object ? Value(Ref<GameObject>()) : Value(Ref<Component>());
        return true;
      }
      if (!j.is_string()) return bad();
      auto path = j.get<std::string>();
      GameObject* o = resolve ? resolve(path) : nullptr;
      if (!o) {
        error = fmt::format("no object at path '{}'", path);
        return false;
      }
      if (desc.kind == Kind::Object) {
        out = Value(Ref<GameObject>(o));
        return true;
      }
      // The path names only the object; pickComponent chooses which of its components the field
      // refers to. The type lookup after it serves the message alone.
      Component* c = desc.pickComponent ? desc.pickComponent(*o) : nullptr;
      if (!c) {
        const TypeInfo* t = TypeRegistry::instance().find(desc.componentType);
        error = fmt::format("object '{}' has no {} component", path, t ? t->name : "such");
        return false;
      }
      out = Value(Ref<Component>(c));
      return true;
    }
    case Kind::List: {
      if (!j.is_array() || !desc.element) return bad();
      Value::List list;
      // One bad element fails the whole list. Messages of nested lists stack up from the outside
      // in, as in "element 2: element 0: expected ...".
      for (size_t i = 0; i < j.size(); ++i) {
        Value e;
        std::string err;
        if (!jsonToValue(j[i], *desc.element, resolve, templateExists, e, err)) {
          error = fmt::format("element {}: {}", i, err);
          return false;
        }
        list.push_back(std::move(e));
      }
      out = Value(std::move(list));
      return true;
    }
  }
  // Reached only by a kind that has no case above, since each case returns.
  return bad();
}

// Builds the path from the object up to its topmost parent, each name put in front:
// "root/arm/hand". This is the form lookup() takes in a scene, where the first part names a root.
// Siblings of the same name give the same path.
std::string objectPath(const GameObject& o) {
  std::string path = o.name;
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    path = t->gameObject().name + "/" + path;
  return path;
}

// The counterpart of jsonToValue for saving values. Enums are held as ints and come out as
// numbers, quaternions as x, y, z, w. A component is written as the path of its object, so reading
// it back relies on pickComponent to find the same one.
json valueToJson(const Value& v) {
  struct V {
    json operator()(std::monostate) { return nullptr; }
    json operator()(bool b) { return b; }
    json operator()(int i) { return i; }
    json operator()(float f) { return f; }
    json operator()(const std::string& s) { return s; }
    json operator()(Vec3 v) { return json::array({v.x, v.y, v.z}); }
    json operator()(Quat q) { return json::array({q.x, q.y, q.z, q.w}); }
    json operator()(Color c) { return json::array({c.r, c.g, c.b, c.a}); }
    json operator()(const Ref<GameObject>& o) { return o ? json(objectPath(*o)) : json(); }
    json operator()(const Ref<Component>& c) {
      return c ? json(objectPath(c->gameObject())) : json();
    }
    json operator()(const TemplateRef& t) { return t.path; }
    json operator()(const Value::List& l) {
      json a = json::array();
      for (auto& e : l) a.push_back(valueToJson(e));
      return a;
    }
  };
  return std::visit(V{}, v.storage());
}

// Keeps the first message and ignores later ones, so the cause is not hidden by failures that
// follow from it. Returns false in every case so that callers can write `return fail(...)`.
bool SceneBuilder::fail(const std::string& file, const std::string& objectPath,
                        const std::string& what) {
  if (error_.empty())
    error_ = objectPath.empty() ? fmt::format("{}: {}", file, what)
                                : fmt::format("{}: object '{}': {}", file, objectPath, what);
  return false;
}

// Builds each entry of "objects" as a root and sets the fields once all roots are in `roots`, so
// an object of the first root may refer to one in the last. On failure `roots` may already hold
// some of the objects.
bool SceneBuilder::buildScene(const std::string& text, const std::string& fileLabel,
                              std::vector<GameObject*>& roots) {
  json j;
  std::string err;
  if (!parseJson(text, j, err)) return fail(fileLabel, "", err);
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
    return fail(fileLabel, "", "expected {\"objects\": [...]}");
  auto scope = std::make_shared<Scope>();
  scope->file = fileLabel;
  // The scope points at the caller's vector, which is still growing; lookups see it complete
  // because they run in resolvePending.
  scope->roots = &roots;
  for (auto& oj : j["objects"]) {
    std::string name = oj.is_object() && oj.contains("name") && oj["name"].is_string()
                           ? oj["name"].get<std::string>()
                           : "GameObject";
    GameObject* root = buildObject(oj, name, scope, 0);
    if (!root) return false;
    roots.push_back(root);
  }
  bool ok = resolvePending();
  // Queued fields share the scope, so it can outlive this call; the pointer to the caller's vector
  // must not.
  scope->roots = nullptr;
  return ok;
}

// A template's build as it happened: the objects and components in the order they were made,
// their final settings, and the fields in the order they were set. Values without object
// references are converted once; references are looked up again in every new tree.
struct TemplatePlan {
  // Settings as they stand after all overrides, not as the template's own file gives them.
  // `children` holds indices into the plan's objects.
  struct Object {
    std::string name, tag;
    int layer = 0;
    bool active = true;
    Vec3 position, scale;
    Quat rotation;
    std::vector<int> children;
    size_t components = 0;  // how many it is given
  };
  // One thing made: an object, or a component added to object number `object`. The type pointers,
  // like those to fields below, are not owned, so type descriptions must outlive the plan.
  struct Step {
    int object = 0;
    const TypeInfo* type = nullptr;  // nullptr: the object itself is made
    bool enabled = true;
  };
  // `component` is the position within the object's components, not a step number. If `converted`
  // is set, `value` is ready for use; otherwise `raw` is converted for each new tree. `objectPath`
  // is for messages.
  struct Field {
    int object = 0, component = 0, scope = 0;
    const FieldInfo* field = nullptr;
    bool converted = false;
    Value value;
    json raw;
    std::string objectPath;
  };
  // Where the paths of a group of fields start: the root of the template whose file gave them.
  struct Scope {
    std::string file;
    int root = 0;
  };
  std::vector<Object> objects;
  std::vector<Step> steps;
  std::vector<Field> fields;
  std::vector<Scope> scopes;
  int root = 0;
};

namespace {

// Tells whether a value of this type may hold references into the tree, which differ for each
// copy. Looks through nested lists; a list with no element description counts as holding them, so
// it is not converted ahead.
bool holdsObjects(const TypeDesc& d) {
  if (d.kind == Kind::Object || d.kind == Kind::Component) return true;
  return d.kind == Kind::List && (!d.element || holdsObjects(*d.element));
}

}  // namespace

// Replays the plan when there is one, else builds from JSON and tries to record a plan. Without a
// plan the template is still built, just read from JSON again next time.
GameObject* SceneBuilder::buildTemplate(const std::string& path) {
  if (auto plan = world_.resources().templatePlan(path)) return repeat(*plan);
  recording_ = true;
  GameObject* root = instantiateTemplate(path, "", 0);
  recording_ = false;
  if (!root) return nullptr;
  // Must come before resolvePending, which empties the pending_ queue that record reads the fields
  // from.
  auto plan = record(root);
  made_.clear();
  if (!resolvePending()) return nullptr;
  // Kept only after all fields were set, so a template that fails is built anew each time and
  // reports its error again.
  if (plan) world_.resources().keepTemplatePlan(path, std::move(plan));
  return root;
}

// Copies the finished but not yet field-filled tree into a plan. Returns nullptr whenever the tree
// does not match the notes in made_, or a value does not convert; the caller then goes on without
// a plan.
std::shared_ptr<const TemplatePlan> SceneBuilder::record(GameObject* root) const {
  auto plan = std::make_shared<TemplatePlan>();
  std::unordered_map<const GameObject*, int> index;
  std::unordered_map<const Component*, std::pair<int, int>> where;
  // An entry without a component marks a new object, which gets the next number. For an object A
  // with child B and one component each, made_ is A, B, B's component, A's component, so the steps
  // are: make 0, make 1, add to 1, add to 0.
  for (auto& [o, c] : made_) {
    if (!c) {
      index.emplace(o, int(plan->objects.size()));
      plan->objects.emplace_back();
      plan->steps.push_back({int(plan->objects.size()) - 1, nullptr, true});
      continue;
    }
    auto it = index.find(o);
    if (it == index.end()) return nullptr;
    plan->steps.push_back({it->second, &c->type(), c->enabled_});
    ++plan->objects[size_t(it->second)].components;
  }
  // Anything made some other way than the builder knows cannot be repeated.
  if (plan->objects.size() != objects_.size()) return nullptr;
  // A second pass, because outer descriptions may have changed a template's settings after its
  // objects were made. It also numbers each component by its place in its object.
  for (auto& o : objects_) {
    auto it = index.find(o.get());
    if (it == index.end()) return nullptr;
    TemplatePlan::Object& po = plan->objects[size_t(it->second)];
    po.name = o->name;
    po.tag = o->tag;
    po.layer = o->layer;
    po.active = o->activeSelf_;
    po.position = o->transform_.localPosition_;
    po.rotation = o->transform_.localRotation_;
    po.scale = o->transform_.localScale_;
    for (Transform* t : o->transform_.children_) {
      auto c = index.find(&t->gameObject());
      if (c == index.end()) return nullptr;
      po.children.push_back(c->second);
    }
    for (size_t k = 0; k < o->components_.size(); ++k)
      where.emplace(o->components_[k].get(), std::pair{it->second, int(k)});
  }
  // Counts the component steps against the components found in the tree; a component missing from
  // the notes makes the counts differ and drops the plan.
  size_t madeComponents = 0;
  for (auto& s : plan->steps) madeComponents += s.type ? 1 : 0;
  if (madeComponents != where.size()) return nullptr;
  plan->root = index.at(root);
  std::unordered_map<const Scope*, int> scopes;
  auto templateExists = [&](std::string_view p) { return world_.resources().hasTemplate(p); };
  // The queue order is kept. When an outer description overrides a field, that field is here twice
  // and the later entry wins, just as in resolvePending.
  for (auto& p : pending_) {
    auto c = where.find(p.component);
    if (c == where.end()) return nullptr;
    // Scopes are numbered as fields first mention them, so a nested template without fields adds
    // none.
    auto [s, fresh] = scopes.emplace(p.scope.get(), int(plan->scopes.size()));
    if (fresh) {
      auto r = index.find(p.scope->root);
      if (r == index.end()) return nullptr;
      plan->scopes.push_back({p.scope->file, r->second});
    }
    TemplatePlan::Field f;
    f.object = c->second.first;
    f.component = c->second.second;
    f.scope = s->second;
    f.field = p.field;
    f.objectPath = p.objectPath;
    // Plain values are converted once here, and a template path among them is checked to exist
    // only now, not on each repeat. Fields with their own setJson need the raw JSON and the new
    // component.
    if (!p.field->setJson && !holdsObjects(p.field->desc)) {
      std::string err;
      // No message is passed on: the plan is dropped, and resolvePending then meets the same value
      // and reports it with file and object.
      if (!jsonToValue(p.value, p.field->desc, nullptr, templateExists, f.value, err))
        return nullptr;
      f.converted = true;
    } else {
      f.raw = p.value;
    }
    plan->fields.push_back(std::move(f));
  }
  return plan;
}

// Makes a new copy of the recorded tree: all objects and components first, then the parent links,
// then the fields, so that references find a complete tree. On failure it returns nullptr with the
// message in error_, and the objects made so far stay in objects_.
GameObject* SceneBuilder::repeat(const TemplatePlan& plan) {
  // The plan's objects are made in its order at the end of objects_, so object i of the plan is
  // objects_[first + i]: no list of them is needed.
  const size_t first = objects_.size();
  objects_.reserve(first + plan.objects.size());
  auto made = [&](int i) -> GameObject& { return *objects_[first + size_t(i)]; };
  for (const TemplatePlan::Step& s : plan.steps) {
    if (!s.type) {
      // Object steps come in the plan's numbering, so the count made so far is the number of the
      // next: with first = 5 and objects_ holding 7, this is object 2.
      const TemplatePlan::Object& po = plan.objects[objects_.size() - first];
      objects_.push_back(world_.makeObject(po.name));
      GameObject& o = *objects_.back();
      o.tag = po.tag;
      o.layer = po.layer;
      o.activeSelf_ = po.active;
      o.transform_.localPosition_ = po.position;
      o.transform_.localRotation_ = po.rotation;
      o.transform_.localScale_ = po.scale;
      o.components_.reserve(po.components);
      continue;
    }
    GameObject& o = made(s.object);
    auto c = s.type->create();
    c->type_ = s.type;
    c->object_ = &o;
    c->enabled_ = s.enabled;
    o.components_.push_back(std::move(c));
  }
  // Children are attached in their recorded order, which keeps the sibling order of the first
  // build.
  for (size_t i = 0; i < plan.objects.size(); ++i)
    for (int k : plan.objects[i].children) made(k).transform_.attachTo(made(int(i)).transform_);
  // The scopes serve reference paths and messages only: most repeats need none of them.
  std::vector<Scope> scopes;
  // Filled whole on first use and never resized afterwards, so the references it hands out stay
  // valid through the loop.
  auto scopeOf = [&](int i) -> const Scope& {
    if (scopes.empty()) {
      scopes.resize(plan.scopes.size());
      for (size_t k = 0; k < scopes.size(); ++k) {
        scopes[k].file = plan.scopes[k].file;
        scopes[k].root = &made(plan.scopes[k].root);
      }
    }
    return scopes[size_t(i)];
  };
  auto templateExists = [&](std::string_view p) { return world_.resources().hasTemplate(p); };
  for (const TemplatePlan::Field& f : plan.fields) {
    Component& c = *made(f.object).components_[size_t(f.component)];
    auto failed = [&](const std::string& what) -> GameObject* {
      fail(scopeOf(f.scope).file, f.objectPath,
           fmt::format("field '{}.{}': {}", c.typeName(), f.field->name, what));
      return nullptr;
    };
    // A ready value needs no scope or path lookup; the setter can still refuse it.
    if (f.converted) {
      if (!f.field->set(c, f.value)) return failed("expected " + f.field->desc.describe());
      continue;
    }
    const Scope& scope = scopeOf(f.scope);
    auto resolve = [&](std::string_view path) { return lookup(scope, path); };
    std::string err;
    if (f.field->setJson) {
      JsonFieldContext ctx{&c, resolve, templateExists};
      if (!f.field->setJson(c, f.raw, ctx, err)) return failed(err);
      continue;
    }
    Value v;
    if (!jsonToValue(f.raw, f.field->desc, resolve, templateExists, v, err)) return failed(err);
    if (!f.field->set(c, v)) return failed("expected " + f.field->desc.describe());
  }
  return &made(plan.root);
}

// Builds the object tree of a template file, in a scope of its own so that paths in the file start
// at its root. An empty `path` means the template stands alone, and messages then use its own
// name.
GameObject* SceneBuilder::instantiateTemplate(const std::string& tmpl, const std::string& path,
                                              int depth) {
  // `depth` counts templates within templates, so this also ends one that contains itself: depth
  // 16 is still built, 17 is refused.
  if (depth > 16) {
    fail(world_.resources().templateFile(tmpl).string(), path, "templates nest too deep");
    return nullptr;
  }
  std::string err;
  auto j = world_.resources().templateJson(tmpl, &err);
  if (!j) {
    fail(err, "", "");
    // The message from templateJson replaces what fail() has just put together, without the extra
    // punctuation of an empty path and text.
    error_ = err;
    return nullptr;
  }
  auto scope = std::make_shared<Scope>();
  scope->file = world_.resources().templateFile(tmpl).string();
  std::string name = j->is_object() && j->contains("name") && (*j)["name"].is_string()
                         ? (*j)["name"].get<std::string>()
                         : "GameObject";
  GameObject* root = buildObject(*j, path.empty() ? name : path, scope, depth);
  // The root is known only now. That is early enough, as the scope is first used for lookups after
  // the whole tree is built.
  scope->root = root;
  return root;
}

// Makes one object with everything below it. With "template", that template is built first and the
// other keys are then applied on top of it; otherwise they apply to an empty new object.
GameObject* SceneBuilder::buildObject(const json& j, const std::string& path,
                                      const std::shared_ptr<Scope>& scope, int depth) {
  if (!j.is_object()) {
    fail(scope->file, path, "expected an object description {...}");
    return nullptr;
  }
  GameObject* o = nullptr;
  if (j.contains("template")) {
    if (!j["template"].is_string()) {
      fail(scope->file, path, "\"template\" must be a resource path");
      return nullptr;
    }
    o = instantiateTemplate(j["template"].get<std::string>(), path, depth + 1);
    if (!o) {
      // Written directly, since fail() would keep the inner message as it is. Each level puts its
      // own file and object in front, so the message reads from the outermost file to the cause.
      error_ = fmt::format("{}: object '{}': {}", scope->file, path, error_);
      return nullptr;
    }
  } else {
    objects_.push_back(world_.makeObject("GameObject"));
    o = objects_.back().get();
    if (recording_) made_.push_back({o, nullptr});
  }
  if (!applyObjectSettings(*o, j, path, scope, depth)) return nullptr;
  return o;
}

bool SceneBuilder::applyObjectSettings(GameObject& o, const json& j, const std::string& path,
                                       const std::shared_ptr<Scope>& scope, int depth) {
  // json keeps its keys sorted, so they come in alphabetical order and not in file order. Children
  // are therefore built before the object's own components, and "rotation" is applied after
  // "euler" and wins when both are given.
  for (auto& [key, v] : j.items()) {
    auto bad = [&, &key = key](const char* what) {
      return fail(scope->file, path, fmt::format("\"{}\": {}", key, what));
    };
    if (key == "template") continue;
    if (key == "name") {
      if (!v.is_string()) return bad("expected a text");
      o.name = v.get<std::string>();
    } else if (key == "tag") {
      if (!v.is_string()) return bad("expected a text");
      o.tag = v.get<std::string>();
    } else if (key == "layer") {
      if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() < 32) {
        o.layer = v.get<int>();
      } else if (v.is_string()) {
        auto l = world_.resources().layer(v.get<std::string>());
        if (!l) return bad("unknown layer name");
        o.layer = *l;
      } else {
        return bad("expected a layer name or number 0 to 31");
      }
    } else if (key == "active") {
      if (!v.is_boolean()) return bad("expected true or false");
      o.activeSelf_ = v.get<bool>();
    } else if (key == "position") {
      Vec3 p;
      if (!readVec3(v, p)) return bad("expected [x, y, z]");
      o.transform_.localPosition_ = p;
    } else if (key == "euler") {
      Vec3 e;
      if (!readVec3(v, e)) return bad("expected [x, y, z] in degrees");
      o.transform_.localRotation_ = Quat::euler(e);
    } else if (key == "rotation") {
      Quat q;
      if (!readQuat(v, q)) return bad("expected [x, y, z, w]");
      o.transform_.localRotation_ = q;
    } else if (key == "scale") {
      Vec3 s;
      if (!readVec3(v, s)) return bad("expected [x, y, z]");
      o.transform_.localScale_ = s;
    } else if (key == "components") {
      if (!v.is_array()) return bad("expected a list of components");
      // Only a template's components are overridden; entries of this list each add one, so an
      // object may hold two components of a type.
      std::vector<Component*> inherited;
      // Taken before the loop adds anything, so entries of this list cannot match one another. The
      // pointers stay good while components_ grows, as each component is allocated on its own.
      for (auto& c : o.components_) inherited.push_back(c.get());
      for (auto& cj : v)
        if (!applyComponent(o, cj, path, scope, inherited)) return false;
    } else if (key == "children") {
      if (!v.is_array()) return bad("expected a list of objects");
      // Each entry adds a new child. Children that came with a template stay as they are, even
      // when the names are equal.
      for (auto& cj : v) {
        std::string name = cj.is_object() && cj.contains("name") && cj["name"].is_string()
                               ? cj["name"].get<std::string>()
                               : "GameObject";
        // nesting_ counts levels of children through templates as well, while `depth` counts
        // templates alone. Level 100 is built and 101 is refused; every way out must lower the
        // count again, or later siblings would reach the cap too soon.
        if (++nesting_ > kMaxObjectDepth) {
          --nesting_;
          return bad(fmt::format("objects nest deeper than {} levels", kMaxObjectDepth).c_str());
        }
        GameObject* child = buildObject(cj, path + "/" + name, scope, depth);
        --nesting_;
        if (!child) return false;
        child->transform_.attachTo(o.transform_);
      }
    } else if (key == "comment") {
      // Notes for whoever edits the file.
    } else {
      return bad("unknown key");
    }
  }
  return true;
}

// Overrides a component inherited from the template or adds a new one. "enabled" takes effect at
// once; other fields are only checked to exist and are queued, so a bad value shows up later, in
// resolvePending.
bool SceneBuilder::applyComponent(GameObject& o, const json& j, const std::string& path,
                                  const std::shared_ptr<Scope>& scope,
                                  std::vector<Component*>& inherited) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
    return fail(scope->file, path, "a component needs \"type\": \"Name\"");
  std::string typeName = j["type"].get<std::string>();
  const TypeInfo* info = TypeRegistry::instance().find(typeName);
  if (!info) return fail(scope->file, path, fmt::format("unknown component type '{}'", typeName));
  Component* c = nullptr;
  // The first template component of the type not yet overridden by this list.
  auto it = std::find_if(inherited.begin(), inherited.end(),
                         [&](Component* e) { return e && &e->type() == info; });
  // A used entry is set to null so the next one of that type takes the following component. With
  // two inherited components of a type and three entries, the first two override them in order and
  // the third adds a new one.
  if (it != inherited.end()) {
    c = *it;
    *it = nullptr;
  }
  if (!c) {
    auto made = info->create();
    made->type_ = info;
    made->object_ = &o;
    c = made.get();
    o.components_.push_back(std::move(made));
    if (recording_) made_.push_back({&o, c});
  }
  for (auto& [key, v] : j.items()) {
    if (key == "type") continue;
    if (key == "enabled") {
      if (!v.is_boolean())
        return fail(scope->file, path, fmt::format("{}.enabled: expected true or false", typeName));
      c->enabled_ = v.get<bool>();
      continue;
    }
    const FieldInfo* f = info->field(key);
    if (!f) return fail(scope->file, path, fmt::format("unknown field '{}.{}'", typeName, key));
    // The scope queued is that of the file giving the value: an override in a scene looks its
    // paths up in the scene, not inside the template.
    pending_.push_back({c, f, v, path, scope});
  }
  return true;
}

// Finds the object a path names, or nullptr. In a template the path is relative to its root,
// without the root's name: "", "." and "./arm" work. In a scene the first part must name a root.
GameObject* SceneBuilder::lookup(const Scope& scope, std::string_view path) const {
  if (scope.root) {
    if (path.empty() || path == ".") return scope.root;
    if (path.starts_with("./")) path.remove_prefix(2);
    Transform* t = scope.root->transform_.find(path);
    return t ? &t->gameObject() : nullptr;
  }
  if (!scope.roots) return nullptr;
  // "a/b/c" splits into root "a" and rest "b/c"; without a slash the whole path is the root's name
  // and the rest is empty.
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
  // Roots may share a name: a bare name gives the first of them, while a longer path tries each
  // until one has the rest.
  for (GameObject* r : *scope.roots) {
    if (r->name != first) continue;
    if (rest.empty()) return r;
    if (Transform* t = r->transform_.find(rest)) return &t->gameObject();
  }
  return nullptr;
}

// Sets the queued fields in queue order, so an inner template's value comes first and an override
// replaces it. Call it only once the tree is complete and the scopes have their roots. It stops at
// the first failure, with the earlier fields already set.
bool SceneBuilder::resolvePending() {
  auto templateExists = [&](std::string_view p) { return world_.resources().hasTemplate(p); };
  for (auto& p : pending_) {
    auto resolve = [&](std::string_view path) { return lookup(*p.scope, path); };
    Value v;
    std::string err;
    std::string label = p.component->typeName() + "." + p.field->name;
    // A field with setJson reads the JSON itself, and through the context it gets the same path
    // lookup and template check as plain fields.
    if (p.field->setJson) {
      JsonFieldContext ctx{p.component, resolve, templateExists};
      if (!p.field->setJson(*p.component, p.value, ctx, err))
        return fail(p.scope->file, p.objectPath, fmt::format("field '{}': {}", label, err));
      continue;
    }
    if (!jsonToValue(p.value, p.field->desc, resolve, templateExists, v, err))
      return fail(p.scope->file, p.objectPath, fmt::format("field '{}': {}", label, err));
    if (!p.field->set(*p.component, v))
      return fail(p.scope->file, p.objectPath,
                  fmt::format("field '{}': expected {}", label, p.field->desc.describe()));
  }
  pending_.clear();
  return true;
}

}  // namespace kostka
