#pragma once
// A scene object: name, tag, layer, active flag, transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/object_ref.h"
#include "engine/transform.h"
#include "engine/type_test.h"

namespace kostka {

class World;

class GameObject : public Lifetime {
 public:
  explicit GameObject(World& world, std::string name = "GameObject");
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  World& world() const { return *world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  uint64_t id() const { return id_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);
  // Destroy() was called; the object is gone from lookups and is freed at the end of the frame.
  bool destroyed() const { return destroyed_; }
  bool compareTag(std::string_view t) const { return tag == t; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* component() const {
    for (auto& c : components_)
      if (!c->isDestroyed())
        if (auto* t = castTo<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> componentsOf() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->isDestroyed())
        if (auto* t = castTo<T>(c.get())) out.push_back(t);
    return out;
  }
  // The component of a registered type name, e.g. "mainCharacterCtrl".
  Component* component(std::string_view typeName) const;
  // Searches this object and its descendants, depth first.
  template <class T>
  T* componentInChildren(bool includeInactive = false);
  template <class T>
  std::vector<T*> componentsInChildren(bool includeInactive = false);
  // Searches this object and its ancestors.
  template <class T>
  T* componentInParent();

  // Adds a component of a C++ type; its hooks start as for a loaded one.
  template <class T>
  T& add() {
    return static_cast<T&>(addComponent(std::make_unique<T>()));
  }
  // Adds a component of a registered type name; nullptr when the name is unknown.
  Component* add(std::string_view typeName);
  Component& addComponent(std::unique_ptr<Component> c);

 private:
  friend class World;
  friend class SceneBuilder;
  friend class Transform;
  friend class Component;
  void hierarchyChanged();
  void collectActiveChange(bool wasActive);

  World* world_;
  uint64_t id_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool destroyed_ = false;
  bool keptAcrossLoads_ = false;
  size_t storageIndex_ = 0;
  // Set while the object is built, before its components are told it exists.
  bool building_ = false;
};

template <class T>
T* GameObject::componentInChildren(bool includeInactive) {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* c = component<T>()) return c;
  for (Transform* t : transform_.children())
    if (!t->gameObject().destroyed())
      if (auto* c = t->gameObject().componentInChildren<T>(includeInactive)) return c;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::componentsInChildren(bool includeInactive) {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  for (T* c : componentsOf<T>()) out.push_back(c);
  for (Transform* t : transform_.children())
    if (!t->gameObject().destroyed())
      for (T* c : t->gameObject().componentsInChildren<T>(includeInactive)) out.push_back(c);
  return out;
}

template <class T>
T* GameObject::componentInParent() {
  for (Transform* t = &transform_; t; t = t->parent())
    if (auto* c = t->gameObject().component<T>()) return c;
  return nullptr;
}

template <class T>
template <class C>
Component* ValueCodec<T>::pick(GameObject& o) {
  return o.component<C>();
}

}  // namespace kostka
