/*
 * Keeps delayed method calls sorted by due time and then id, and invokes the ones that have come
 * due. A waiting call is tracked in three places: queue_, the target's own scheduled_ ids, and
 * dueById_, which supplies the due time needed to rebuild a queue key from an id. Code that adds
 * or removes a call of a living component has to keep the three in step.
 */
#include "engine/scheduler.h"

#include <algorithm>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/log.h"
#include "engine/reflection.h"

namespace kostka {

void Scheduler::insert(Call call) {
  call.target->scheduled_.push_back(call.id);
  dueById_[call.id] = call.due;
  queue_.emplace(Key{call.due, call.id}, std::move(call));
}

void Scheduler::forget(Component& target, uint64_t id) {
  auto& ids = target.scheduled_;
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  dueById_.erase(id);
}

void Scheduler::schedule(Component& target, std::string_view method, double now, float delay,
                         float interval, bool repeating) {
  const MethodInfo* m = target.type().method(method);
  if (!m) {
    log::once(log::Level::Warning,
              fmt::format("{}: no method '{}' to schedule", target.typeName(), method));
    return;
  }
  if (!m->params.empty()) {
    log::once(log::Level::Warning, fmt::format("{}: method '{}' takes arguments and cannot be "
                                               "scheduled",
                                               target.typeName(), method));
    return;
  }
  insert(Call{nextId_++, now + std::max(0.0f, delay), std::max(0.0f, interval), repeating, &target,
              target.life(), m});
}

void Scheduler::runDue(double now) {
  // Ids only grow, so with nextId_ at 8 this pass runs ids 1 to 7; a zero-delay call made
  // meanwhile gets 8 and waits.
  const uint64_t limit = nextId_;
  for (;;) {
    // The search restarts from the front each time because an invoked method may add or cancel
    // entries.
    auto it = queue_.begin();
    while (it != queue_.end() && it->first.first <= now + kTimeEpsilon && it->first.second >= limit)
      ++it;
    if (it == queue_.end() || it->first.first > now + kTimeEpsilon) break;
    Call call = std::move(it->second);
    queue_.erase(it);
    // alive is tested first, since target may be dereferenced only while it holds.
    if (!call.life->alive || call.target->isDestroyed()) {
      dueById_.erase(call.id);
      continue;
    }
    Component& target = *call.target;
    forget(target, call.id);
    if (call.repeating) {
      Call next = call;
      // Due 2.0, interval 0.5: run at 2.01 the next is due at 2.5, run at 3.2 just after 3.2. It
      // is queued before the invoke, so the method can cancel its own repetition.
      next.id = nextId_++;
      // A long frame does not make a repeating call catch up: it runs once per frame at most.
      next.due = std::max(call.due + double(call.interval), now + 1e-9);
      insert(std::move(next));
    }
    call.method->invoke(target, {}, nullptr);
  }
}

bool Scheduler::pending(const Component& target, std::string_view method) const {
  for (uint64_t id : target.scheduled_) {
    auto d = dueById_.find(id);
    if (d == dueById_.end()) continue;
    auto it = queue_.find(Key{d->second, id});
    if (it != queue_.end() && it->second.method->name == method) return true;
  }
  return false;
}

bool Scheduler::pending(const Component& target) const {
  return !target.scheduled_.empty();
}

void Scheduler::cancel(Component& target, std::string_view method) {
  // A copy, because forget edits scheduled_ during the loop.
  std::vector<uint64_t> ids = target.scheduled_;
  for (uint64_t id : ids) {
    auto d = dueById_.find(id);
    if (d == dueById_.end()) continue;
    auto it = queue_.find(Key{d->second, id});
    if (it != queue_.end() && it->second.method->name == method) {
      queue_.erase(it);
      forget(target, id);
    }
  }
}

void Scheduler::cancelAll(Component& target) {
  for (uint64_t id : target.scheduled_) {
    auto d = dueById_.find(id);
    if (d == dueById_.end()) continue;
    queue_.erase(Key{d->second, id});
    dueById_.erase(d);
  }
  target.scheduled_.clear();
}

void Scheduler::clear() {
  // Components may already be gone, so only living ones have their list cleared.
  for (auto& [k, c] : queue_)
    if (c.life->alive) c.target->scheduled_.clear();
  queue_.clear();
  dueById_.clear();
}

}  // namespace kostka
