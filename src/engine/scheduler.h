#pragma once
// Scheduled calls: a component's registered method called by name after a delay, once or
// repeating. Due calls run in due-time order, ties in scheduling order.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/object_ref.h"

namespace kostka {

class Component;
struct MethodInfo;

class Scheduler {
 public:
  void schedule(Component& target, std::string_view method, double now, float delay, float interval,
                bool repeating);
  // Runs every call due at `now` that was scheduled before this pass began; calls scheduled
  // while it runs wait for a later frame.
  void runDue(double now);
  bool pending(const Component& target, std::string_view method) const;
  bool pending(const Component& target) const;
  void cancel(Component& target, std::string_view method);
  void cancelAll(Component& target);
  size_t count() const { return queue_.size(); }
  void clear();

 private:
  struct Call {
    uint64_t id;
    double due;
    float interval;
    bool repeating;
    Component* target;
    std::shared_ptr<Life> life;
    const MethodInfo* method;
  };
  using Key = std::pair<double, uint64_t>;
  void insert(Call call);
  void forget(Component& target, uint64_t id);

  std::map<Key, Call> queue_;
  std::unordered_map<uint64_t, double> dueById_;
  uint64_t nextId_ = 1;
};

}  // namespace kostka
