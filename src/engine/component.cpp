/*
 * Passes a component's requests on to its object, its type record and its world, whose scheduler
 * holds timed calls and whose routine runner holds routines. The object and type pointers start
 * null and are filled in when the component is attached, so most calls here need an attached
 * component. Only setEnabled(), isActiveAndEnabled() and starting a Routine value check for a
 * missing object first.
 */
#include "engine/component.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

Component::~Component() = default;

Transform& Component::transform() const {
  return object_->transform();
}
World& Component::world() const {
  return object_->world();
}
const std::string& Component::typeName() const {
  return type_->name;
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyedFlag_ && object_ && !object_->destroyed() &&
         object_->activeInHierarchy();
}

void Component::setEnabled(bool e) {
  if (e == enabled_) return;
  // Stored before the early returns below, so a change made while the object is inactive or still
  // being built is remembered although no hook runs yet.
  enabled_ = e;
  if (!object_ || object_->building_ || destroyedFlag_ || object_->destroyed()) return;
  if (!object_->activeInHierarchy() || !createdCalled_) return;
  // Only a live component is deactivated (created() may disable it before it was activated).
  if (e && !live_)
    world().goLive(*this);
  else if (!e && live_)
    world().goDormant(*this);
}

void Component::schedule(std::string_view method, float delay) {
  // The zero interval and the false flag make this a one-shot call, counted from the world's
  // present time.
  world().scheduler().schedule(*this, method, world().clock().time, delay, 0, false);
}

void Component::scheduleRepeating(std::string_view method, float delay, float interval) {
  world().scheduler().schedule(*this, method, world().clock().time, delay, interval, true);
}

bool Component::isScheduled(std::string_view method) const {
  return world().scheduler().pending(*this, method);
}
bool Component::isScheduled() const {
  return world().scheduler().pending(*this);
}
void Component::cancelScheduled(std::string_view method) {
  world().scheduler().cancel(*this, method);
}
void Component::cancelAllScheduled() {
  world().scheduler().cancelAll(*this);
}

RoutineId Component::startRoutine(std::string_view method, std::span<const Value> args) {
  const MethodInfo* m = type_->method(method);
  if (!m || !m->isRoutine) {
    // The text names both type and method, so repeated calls with the same bad name log one line,
    // not one per frame.
    log::once(log::Level::Warning, fmt::format("{}: no routine '{}' to start", typeName(), method));
    return 0;
  }
  if (!m->invoke(*this, args, nullptr))
    log::once(log::Level::Warning,
              fmt::format("{}: routine '{}' does not take these arguments", typeName(), method));
  return 0;
}

RoutineId Component::startRoutine(Routine routine, std::string_view name) {
  // An inactive object runs no routines.
  if (!object_ || !object_->activeInHierarchy() || destroyedFlag_) return 0;
  // The name gets a string of its own, since the caller's view may end before the routine does.
  return world().routines().start(*this, std::move(routine), std::string(name));
}

void Component::stopRoutine(std::string_view method) {
  world().routines().stop(*this, method);
}
void Component::stopRoutine(RoutineId id) {
  world().routines().stop(id);
}
void Component::stopAllRoutines() {
  world().routines().stopAll(*this);
}

bool Component::call(std::string_view method, std::span<const Value> args) {
  const MethodInfo* m = type_->method(method);
  if (!m) {
    log::once(log::Level::Warning, fmt::format("{}: no method '{}'", typeName(), method));
    return false;
  }
  // The null result pointer drops whatever the method returns; callers learn only whether it was
  // called.
  if (!m->invoke(*this, args, nullptr)) {
    log::once(log::Level::Warning,
              fmt::format("{}: method '{}' does not take these arguments", typeName(), method));
    return false;
  }
  return true;
}

}  // namespace kostka
