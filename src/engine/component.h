#pragma once
// The base of every behaviour: lifecycle hooks called by the world, an enabled flag, scheduled
// calls and routines by name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object_ref.h"
#include "engine/routine.h"
#include "engine/value.h"

namespace kostka {

class GameObject;
class Transform;
class World;
struct TypeInfo;
// Defined by the physics, UI and overlay parts of the engine.
class Collider;
struct Contact;
struct PointerEvent;
class Gui;

class Component : public Lifetime {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  const TypeInfo& type() const { return *type_; }
  // The registered type name.
  const std::string& typeName() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  // Enabled, on an object active in the hierarchy, and not destroyed.
  bool isActiveAndEnabled() const;
  bool isDestroyed() const { return destroyedFlag_; }

  // Lifecycle hooks, in the order the world calls them.
  virtual void created() {}
  virtual void activated() {}
  virtual void started() {}
  virtual void physicsStep(float /*dt*/) {}
  virtual void frame(float /*dt*/) {}
  virtual void afterFrame() {}
  virtual void deactivated() {}
  virtual void destroyed() {}
  // Physics events.
  virtual void triggerEntered(Collider&) {}
  virtual void triggerLeft(Collider&) {}
  virtual void contactBegan(const Contact&) {}
  virtual void contactEnded(const Contact&) {}
  // User interface events on this object's UI element.
  virtual void pointerDown(const PointerEvent&) {}
  virtual void pointerUp(const PointerEvent&) {}
  virtual void pointerClicked(const PointerEvent&) {}
  virtual void dragBegan(const PointerEvent&) {}
  virtual void dragged(const PointerEvent&) {}
  virtual void dropped(const PointerEvent&) {}
  virtual void dragEnded(const PointerEvent&) {}
  // Immediate-mode drawing over the scene, once per drawn frame.
  virtual void overlay(Gui&) {}
  // A renderer of this object is no longer seen by any camera.
  virtual void leftView() {}

  // Scheduled calls of this component's registered methods.
  void schedule(std::string_view method, float delay);
  void scheduleRepeating(std::string_view method, float delay, float interval);
  bool isScheduled(std::string_view method) const;
  bool isScheduled() const;
  void cancelScheduled(std::string_view method);
  void cancelAllScheduled();

  // Routines. By name: a registered routine method (with optional arguments).
  RoutineId startRoutine(std::string_view method, std::span<const Value> args = {});
  RoutineId startRoutine(Routine routine, std::string_view name = {});
  void stopRoutine(std::string_view method);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // Calls a registered method by name; unknown names are logged once and ignored.
  bool call(std::string_view method, std::span<const Value> args = {});

 private:
  friend class World;
  friend class SceneBuilder;
  friend class GameObject;
  friend class Scheduler;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool destroyedFlag_ = false;
  bool createdCalled_ = false;
  bool startedCalled_ = false;
  bool live_ = false;  // activated and not yet deactivated
  int frameSlot_ = -1, physicsSlot_ = -1, afterSlot_ = -1, overlaySlot_ = -1;
  int startSlot_ = -1;  // place in the world's list of components waiting for their start
  std::vector<uint64_t> scheduled_;  // ids of this component's pending calls
};

}  // namespace kostka
