#pragma once
// Builds object trees from scene and template descriptions (JSON). Everything is built apart
// from the world first; only a complete, valid tree is handed over, so a bad file leaves
// nothing half-built behind.
//
// An object:
//   {"name": "Gracz", "tag": "Player", "layer": "Default", "active": true,
//    "position": [0, 1, 0], "euler": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "mainCharacterCtrl", "enabled": true, "predkosc": 5}],
//    "children": [...]}
// An instance of a template, with overrides:
//   {"template": "szesciany/c_trawa_klocek", "name": "Blok", "position": [1, 0, 2],
//    "components": [{"type": "przeciwnikCtrl", "hp": 50}]}
// Reference fields hold paths: from the scene root in a scene, from the template's root in a
// template ("." is the root itself).
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/value.h"

namespace kostka {

class World;
class GameObject;
class Component;
struct FieldInfo;
struct TypeInfo;
struct TemplatePlan;

class SceneBuilder {
 public:
  explicit SceneBuilder(World& world) : world_(world) {}

  // A scene file's text: {"objects": [...]}. Fills `roots` on success.
  bool buildScene(const std::string& text, const std::string& fileLabel,
                  std::vector<GameObject*>& roots);
  // A template by resource path; returns its root or nullptr. The first build of a path is
  // recorded in the resources, and later ones repeat the record instead of reading the JSON.
  GameObject* buildTemplate(const std::string& path);
  const std::string& error() const { return error_; }
  // The built objects, to hand to the world.
  std::vector<std::unique_ptr<GameObject>> take() { return std::move(objects_); }

 private:
  // Where reference paths of one file are looked up.
  struct Scope {
    std::string file;
    GameObject* root = nullptr;                 // template root; nullptr for a scene
    std::vector<GameObject*>* roots = nullptr;  // scene roots
  };
  struct PendingField {
    Component* component;
    const FieldInfo* field;
    nlohmann::json value;
    std::string objectPath;
    std::shared_ptr<Scope> scope;
  };

  GameObject* buildObject(const nlohmann::json& j, const std::string& path,
                          const std::shared_ptr<Scope>& scope, int depth);
  GameObject* instantiateTemplate(const std::string& tmpl, const std::string& path, int depth);
  bool applyObjectSettings(GameObject& o, const nlohmann::json& j, const std::string& path,
                           const std::shared_ptr<Scope>& scope, int depth);
  // `inherited` components (from a template) may be overridden; the rest are added.
  bool applyComponent(GameObject& o, const nlohmann::json& j, const std::string& path,
                      const std::shared_ptr<Scope>& scope, std::vector<Component*>& inherited);
  bool resolvePending();
  // The build just made from `root`, as a record to repeat; nullptr when it cannot be.
  std::shared_ptr<const TemplatePlan> record(GameObject* root) const;
  GameObject* repeat(const TemplatePlan& plan);
  GameObject* lookup(const Scope& scope, std::string_view path) const;
  bool fail(const std::string& file, const std::string& objectPath, const std::string& what);

  World& world_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<PendingField> pending_;
  // Objects and components in the order they were made, while recording a template.
  bool recording_ = false;
  std::vector<std::pair<GameObject*, Component*>> made_;
  std::string error_;
  int nesting_ = 0;  // levels of children being built
};

// Turns JSON into a Value of the described kind. Object paths are resolved by `resolve`.
bool jsonToValue(const nlohmann::json& j, const TypeDesc& desc,
                 const std::function<GameObject*(std::string_view)>& resolve,
                 const std::function<bool(std::string_view)>& templateExists, Value& out,
                 std::string& error);
// A JSON number that stays finite as a float (content may not hold 1e39, which is infinity).
bool finiteFloat(const nlohmann::json& j);
// A JSON integer that an int holds.
bool fitsInt(const nlohmann::json& j);
// Turns a Value into JSON (objects and components as their paths).
nlohmann::json valueToJson(const Value& v);
// The path of an object from the scene root, "A/B/C".
std::string objectPath(const GameObject& o);

}  // namespace kostka
