#include "engine/game_object.h"

#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

GameObject::GameObject(World& world, std::string n)
    : name(std::move(n)), world_(&world), id_(world.nextObjectId_++), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject().activeSelf_) return false;
  return true;
}

void GameObject::setActive(bool active) {
  if (active == activeSelf_) return;
  bool was = activeInHierarchy();
  activeSelf_ = active;
  if (building_ || destroyed_) return;
  bool now = activeInHierarchy();
  if (now && !was) world_->activateTree(*this);
  if (!now && was) world_->deactivateTree(*this);
}

// Called after the transform moved to another parent: the object may have become active or
// inactive in the hierarchy.
void GameObject::hierarchyChanged() {
  if (building_ || destroyed_) return;
  if (activeInHierarchy())
    world_->activateTree(*this);
  else
    world_->deactivateTree(*this);
}

Component* GameObject::component(std::string_view typeName) const {
  const TypeInfo* want = TypeRegistry::instance().find(typeName);
  if (!want) return nullptr;
  for (auto& c : components_)
    if (!c->isDestroyed() && c->type().isA(*want)) return c.get();
  return nullptr;
}

Component* GameObject::add(std::string_view typeName) {
  const TypeInfo* t = TypeRegistry::instance().find(typeName);
  if (!t) {
    log::error("{}: no component type '{}'", name, typeName);
    return nullptr;
  }
  auto c = t->create();
  c->type_ = t;
  return &addComponent(std::move(c));
}

Component& GameObject::addComponent(std::unique_ptr<Component> c) {
  if (!c->type_) c->type_ = TypeRegistry::instance().find(typeid(*c));
  if (!c->type_) {
    // A type made only in code (tests, tools): nothing can call it by name, and every hook is
    // called since there is no registration to say which ones it has.
    TypeInfo& t =
        TypeRegistry::instance().add(std::string("(code) ") + typeid(*c).name(), typeid(*c));
    t.hasFrame = t.hasPhysicsStep = t.hasAfterFrame = t.hasOverlay = true;
    c->type_ = &t;
  }
  c->object_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  if (!building_ && !destroyed_ && activeInHierarchy()) world_->activateTree(*this);
  return ref;
}

}  // namespace kostka
