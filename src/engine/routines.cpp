/*
 * Owns the coroutine frames of started routines and steps them when their wait is over. Since a
 * step may start or stop routines, itself included, stopping only marks an entry, and compact()
 * erases marked entries at the end of resumeDue(). onStack_ lists the handles being stepped, so
 * that no frame is destroyed under its own running code.
 */
#include "engine/routines.h"

#include <algorithm>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/world.h"

namespace kostka {

Routines::~Routines() {
  clear();
}

void Routines::finish(Running& r) {
  if (r.handle) r.handle.destroy();
  r.handle = {};
  r.stopped = true;
}

bool Routines::resumeOne(Running& r) {
  // A routine may stop itself (or be stopped) while its step runs: its frame is only destroyed
  // once the step has returned.
  Routine::Handle h = r.handle;
  onStack_.push_back(h);
  h.promise().wait = WaitKind::None;
  h.resume();
  onStack_.pop_back();
  return !h.done();
}

RoutineId Routines::start(Component& owner, Routine routine, std::string name) {
  // Ids count from 1, so 0 can mean that nothing was started.
  if (!routine.valid()) return 0;
  RoutineId id = nextId_++;
  Routine::Handle h = routine.release();
  h.promise().clock = &owner.world().clock();
  list_.push_back(Running{id, &owner, owner.life(), std::move(name), h});
  // The vector may grow while the first step runs, so find the entry again afterwards.
  size_t index = list_.size() - 1;
  bool alive = resumeOne(list_[index]);
  auto it = std::find_if(list_.begin(), list_.end(), [&](const Running& r) { return r.id == id; });
  if (!alive || it->stopped) finish(*it);
  return id;
}

void Routines::resumeDue(const Clock& clock) {
  // Routines started during this pass land past n. They have already run their first step in
  // start() and wait for the next pass.
  size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    if (list_[i].stopped || !list_[i].handle) continue;
    // Checked before the promise's condition is called, since that may use the owner.
    if (!list_[i].life->alive) {
      finish(list_[i]);
      continue;
    }
    auto& p = list_[i].handle.promise();
    bool due = false;
    switch (p.wait) {
      case WaitKind::None:
        due = true;
        break;
      case WaitKind::NextFrame:
        // A routine suspended in frame 10 is due from frame 11 on, even if another pass ran in
        // frame 10.
        due = clock.frameCount > p.suspendedFrame;
        break;
      case WaitKind::Seconds:
        // The epsilon lets a wait end on the intended frame when rounding leaves the clock a hair
        // short.
        due = clock.time + kTimeEpsilon >= p.wakeTime;
        break;
      case WaitKind::Until:
        due = !p.condition || p.condition();
        break;
    }
    if (!due) continue;
    bool alive = resumeOne(list_[i]);
    if (!alive || list_[i].stopped) finish(list_[i]);
  }
  compact();
}

void Routines::compact() {
  list_.erase(
      std::remove_if(list_.begin(), list_.end(), [](const Running& r) { return r.stopped; }),
      list_.end());
}

void Routines::stopEntry(Running& r) {
  if (r.stopped) return;
  // The entry stays in list_, so indexes and loops over it remain valid.
  r.stopped = true;
  // A routine whose step is running is destroyed by whoever resumed it, once it returns.
  if (r.handle && std::find(onStack_.begin(), onStack_.end(), r.handle) == onStack_.end()) {
    r.handle.destroy();
    r.handle = {};
  }
}

void Routines::stop(const Component& owner, std::string_view name) {
  for (auto& r : list_)
    if (r.owner == &owner && r.name == name) stopEntry(r);
}

void Routines::stop(RoutineId id) {
  for (auto& r : list_)
    if (r.id == id) stopEntry(r);
}

void Routines::stopAll(const Component& owner) {
  for (auto& r : list_)
    if (r.owner == &owner) stopEntry(r);
}

bool Routines::running(const Component& owner, std::string_view name) const {
  for (auto& r : list_)
    if (!r.stopped && r.owner == &owner && r.name == name) return true;
  return false;
}

size_t Routines::count() const {
  return size_t(std::count_if(list_.begin(), list_.end(), [](auto& r) { return !r.stopped; }));
}

void Routines::clear() {
  for (auto& r : list_)
    if (r.handle && std::find(onStack_.begin(), onStack_.end(), r.handle) == onStack_.end())
      r.handle.destroy();
  list_.clear();
}

}  // namespace kostka
