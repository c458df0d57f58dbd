#pragma once
// The world: every live object, the active scene, the frame loop and the engine's services
// (time, scheduled calls, routines, resources, the profile store, the random generator).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/routines.h"
#include "engine/scheduler.h"
#include "engine/system.h"
#include "engine/type_test.h"

namespace kostka {

class ProfileStore;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Routines& routines() { return routines_; }
  Resources& resources() { return resources_; }
  Random& random() { return random_; }
  ProfileStore& profile();
  void setProfile(ProfileStore* store) { profile_ = store; }

  // --- Objects
  GameObject& create(std::string name, Transform* parent = nullptr);
  // Creates a template at a position and rotation; its root is named "<name>(Clone)".
  // Returns nullptr (and logs why) when the template is missing or malformed.
  GameObject* instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation,
                          Transform* parent = nullptr);
  GameObject* instantiate(std::string_view templatePath, Vec3 position = {}, Quat rotation = {},
                          Transform* parent = nullptr) {
    return instantiate(TemplateRef{std::string(templatePath)}, position, rotation, parent);
  }
  // Destroys at the end of this frame (or after `delay` seconds). The object and its
  // descendants vanish from lookups at once.
  void destroy(GameObject& object, float delay = 0);
  void destroy(Component& component);
  void keepAcrossLoads(GameObject& object);

  // --- Lookups (active objects, scene order, destroyed ones skipped)
  // "A/B/C" from the scene root; finds inactive objects too, as a path names them exactly.
  GameObject* find(std::string_view path) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  GameObject* findByName(std::string_view name, bool includeInactive = false) const;
  template <class T>
  T* findOfType() const {
    T* found = nullptr;
    visit([&](GameObject& o) {
      if (o.activeInHierarchy())
        if (auto* c = o.component<T>()) found = c;
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> findAllOfType() const {
    std::vector<T*> out;
    visit([&](GameObject& o) {
      if (o.activeInHierarchy())
        for (T* c : o.componentsOf<T>()) out.push_back(c);
      return true;
    });
    return out;
  }
  // Depth-first over every live object in scene order; stop by returning false.
  void visit(const std::function<bool(GameObject&)>& fn, bool includeInactive = true) const;
  const std::vector<GameObject*>& roots() const { return roots_; }
  int rootIndex(const GameObject& o) const;
  size_t objectCount() const { return objects_.size(); }

  // --- Scenes
  // Loads a scene by name or build index. During a frame the load happens at its end.
  // Returns false (and logs why) when the scene is unknown or malformed; the old scene stays.
  bool loadScene(std::string_view name);
  bool loadScene(int buildIndex);
  const std::string& sceneName() const { return sceneName_; }
  int sceneIndex() const { return sceneIndex_; }
  // Builds objects from a scene description (used by loadScene and tests).
  bool loadSceneFromJson(const std::string& name, const std::string& text,
                         const std::string& fileLabel, std::string* error = nullptr);

  // --- The frame loop
  void step(float dt);
  bool inFrame() const { return inFrame_; }
  // Destroys every object and forgets every call and routine (tests and shutdown).
  void clear();

  // --- Systems
  template <class T>
  T& addSystem(std::unique_ptr<T> s) {
    T& ref = *s;
    systems_.push_back(std::move(s));
    return ref;
  }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = castTo<T>(s.get())) return t;
    return nullptr;
  }
  // An inert stand-in for a system this world lacks, made on first use and kept as long as the
  // world: it takes no part in frames, so it answers queries from nothing. Also the way to keep
  // a piece of state that belongs to one world (T(World&), a System): the engine keeps its
  // input, canvas and camera lists, played sounds and the like here (engine/world_part.h).
  template <class T>
  T& standIn() {
    // Stand-ins are never dropped before the world, so the answer for a T is kept (per thread,
    // for the world asked last: scripts ask for theirs many times a frame).
    thread_local std::uint64_t keptFor = 0;
    thread_local T* kept = nullptr;
    if (keptFor == serial_) return *kept;
    T* found = nullptr;
    for (auto& s : standIns_)
      if ((found = castTo<T>(s.get()))) break;
    if (!found) {
      auto s = std::make_unique<T>(*this);
      found = s.get();
      standIns_.push_back(std::move(s));
    }
    keptFor = serial_;
    kept = found;
    return *found;
  }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class SceneBuilder;

  std::unique_ptr<GameObject> makeObject(std::string name);
  // Takes ownership of a built tree, links it under `parent` (or as a root) and tells its
  // components they exist.
  GameObject& adopt(std::vector<std::unique_ptr<GameObject>> objects, GameObject& root,
                    Transform* parent);
  void reparent(GameObject& o, GameObject* newParent);
  void activateTree(GameObject& o);
  void deactivateTree(GameObject& o);
  void goLive(Component& c);
  void goDormant(Component& c);
  void markDestroyed(GameObject& o);
  void runStarts();
  void flushDestroyed();
  void performSceneLoad();
  void removeFromLists(Component& c);
  void compactLists();
  template <class Fn>
  void forEachLive(std::vector<Component*>& list, Fn fn);

  Clock clock_;
  Scheduler scheduler_;
  Routines routines_;
  Resources resources_;
  Random random_;
  ProfileStore* profile_ = nullptr;
  std::unique_ptr<ProfileStore> fallbackProfile_;  // in memory, when no store was set
  std::vector<std::unique_ptr<System>> systems_;
  std::vector<std::unique_ptr<System>> standIns_;
  // Unique to this world in the process (never 0), so that answers kept for it are not taken
  // for another world made later at the same address.
  const std::uint64_t serial_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  void eraseRoot(GameObject& o);
  std::vector<Component*> frameList_, physicsList_, afterList_, overlayList_;
  std::vector<Component*> pendingStart_;
  std::vector<GameObject*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  struct TimedDestroy {
    double due;
    Ref<GameObject> object;
  };
  std::vector<TimedDestroy> timedDestroy_;
  std::string sceneName_;
  int sceneIndex_ = -1;
  std::optional<std::string> pendingScene_;
  bool inFrame_ = false;
  int deferLoads_ = 0;  // > 0 while a scene load or a destruction pass runs hooks
  bool listsDirty_ = false;
  uint64_t nextObjectId_ = 1;

 public:
  const std::vector<Component*>& overlayComponents() const { return overlayList_; }
};

}  // namespace kostka
