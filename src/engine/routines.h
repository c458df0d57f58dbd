#pragma once
// The running routines of all components, resumed once per frame in start order.
#include <memory>
#include <string>
#include <vector>

#include "engine/object_ref.h"
#include "engine/routine.h"

namespace kostka {

class Component;
struct Clock;

class Routines {
 public:
  ~Routines();
  // Runs the routine's first step at once; keeps it if it did not finish.
  RoutineId start(Component& owner, Routine routine, std::string name);
  void resumeDue(const Clock& clock);
  void stop(const Component& owner, std::string_view name);
  void stop(RoutineId id);
  void stopAll(const Component& owner);
  bool running(const Component& owner, std::string_view name) const;
  size_t count() const;
  void clear();

 private:
  struct Running {
    RoutineId id;
    const Component* owner;
    std::shared_ptr<Life> life;
    std::string name;
    Routine::Handle handle;
    bool stopped = false;
  };
  bool resumeOne(Running& r);
  void compact();
  void finish(Running& r);

  std::vector<Running> list_;
  RoutineId nextId_ = 1;
  void stopEntry(Running& r);
  std::vector<Routine::Handle> onStack_;  // routines whose steps are running now, outermost first
};

}  // namespace kostka
