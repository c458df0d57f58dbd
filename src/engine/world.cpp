/*
 * Owns the objects of one world, wakes and retires their components and drives them frame by
 * frame. New trees enter through adopt() or a scene load, which put them in storage and then call
 * activateTree(). Components that go live register in one list per phase, and step() walks those
 * lists. Removal has two stages: destroy() marks and queues, then flushDestroyed() runs the last
 * hooks and frees. Hooks may create, destroy, switch or move objects at almost any point, so loops
 * here use indexes, copies or gaps instead of iterators.
 */
#include "engine/world.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "engine/log.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"

namespace kostka {
namespace {

// The first world gets 1, so the 0 that standIn() starts from matches no world. The counter is
// atomic, so worlds made on different threads still get different numbers.
std::uint64_t nextWorldSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

World::World() : serial_(nextWorldSerial()) {}

// Clearing here, while the members still exist, lets destroyed() hooks use the scheduler, the
// systems and the profile.
World::~World() {
  clear();
}

// A store given to setProfile() wins. Otherwise the store in memory is made on the first call and
// reused, so its values last as long as the world; step() commits only a store that was set.
ProfileStore& World::profile() {
  if (!profile_) {
    if (!fallbackProfile_) {
      log::once(log::Level::Warning, "no profile store set: using a store in memory");
      fallbackProfile_ = std::make_unique<ProfileStore>(":memory:");
    }
    return *fallbackProfile_;
  }
  return *profile_;
}

// ---------------------------------------------------------------- objects

std::unique_ptr<GameObject> World::makeObject(std::string name) {
  auto o = std::make_unique<GameObject>(*this, std::move(name));
  // activateTree() turns back at an object with this flag, so no hook runs on a half-built tree.
  // adopt() and loadSceneFromJson() clear it.
  o->building_ = true;
  return o;
}

GameObject& World::create(std::string name, Transform* parent) {
  std::vector<std::unique_ptr<GameObject>> v;
  v.push_back(makeObject(std::move(name)));
  GameObject& o = *v.back();
  return adopt(std::move(v), o, parent);
}

GameObject& World::adopt(std::vector<std::unique_ptr<GameObject>> objects, GameObject& root,
                         Transform* parent) {
  // The whole tree is stored and unflagged before activateTree() runs, because the first created()
  // hook may already reach any part of it. With 10 objects stored, the first new one gets index
  // 10, which flushDestroyed() later uses to free it without a search.
  for (auto& o : objects) {
    o->building_ = false;
    o->storageIndex_ = objects_.size();
    objects_.push_back(std::move(o));
  }
  if (parent) {
    root.transform_.attachTo(*parent);
    root.transform_.changed();
  } else {
    roots_.push_back(&root);
  }
  activateTree(root);
  return root;
}

GameObject* World::instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation,
                               Transform* parent) {
  SceneBuilder builder(*this);
  GameObject* root = builder.buildTemplate(tmpl.path);
  if (!root) {
    log::error("cannot create '{}': {}", tmpl.path, builder.error());
    return nullptr;
  }
  root->name += "(Clone)";
  // The template's own position and rotation are replaced by the given ones, in world space.
  root->transform_.localPosition_ = position;
  root->transform_.localRotation_ = rotation.normalized();
  ++root->transform_.moves_;
  // The given values are in world space, so under a parent they are converted to local ones. With
  // the parent turned 90 degrees about Y and the same rotation asked for, the local rotation
  // becomes the identity.
  if (parent) {
    root->transform_.localPosition_ = parent->inverseTransformPoint(position);
    root->transform_.localRotation_ = (parent->rotation().inverse() * rotation).normalized();
  }
  auto objects = builder.take();
  return &adopt(std::move(objects), *root, parent);
}

// Marks the whole subtree so that lookups skip it at once. Links and memory stay as they are until
// flushDestroyed().
void World::markDestroyed(GameObject& o) {
  o.destroyed_ = true;
  for (Transform* c : o.transform_.children_) markDestroyed(c->gameObject());
}

// Only the top object is queued, as the flush collects its descendants, and a second call returns
// early. A delayed object stays unmarked until its time; it is held by Ref because it may be freed
// sooner.
void World::destroy(GameObject& object, float delay) {
  if (object.destroyed_) return;
  if (delay > 0) {
    timedDestroy_.push_back({clock_.time + delay, Ref<GameObject>(&object)});
    return;
  }
  markDestroyed(object);
  pendingDestroy_.push_back(&object);
}

void World::destroy(Component& component) {
  if (component.destroyedFlag_) return;
  // The flag alone makes forEachLive() and runStarts() skip the component from now on; it stays in
  // its object until the flush.
  component.destroyedFlag_ = true;
  // A component of a destroyed object goes with its object (which may be freed before a
  // separate entry would be looked at).
  if (component.object_->destroyed_) return;
  pendingComponentDestroy_.push_back(&component);
}

void World::keepAcrossLoads(GameObject& object) {
  // The mark goes on the root because a scene load checks only roots, so everything else under
  // that root is kept too.
  object.transform_.root().gameObject().keptAcrossLoads_ = true;
}

// Must run while parent_ still holds the old parent. A move from one parent to another leaves
// roots_ alone.
void World::reparent(GameObject& o, GameObject* newParent) {
  bool isRoot = o.transform_.parent_ == nullptr;
  if (isRoot && newParent) eraseRoot(o);
  if (!isRoot && !newParent) roots_.push_back(&o);
}

void World::eraseRoot(GameObject& o) {
  // From the back: what goes is usually what came last (a shot, an effect), and a built world
  // may have thousands of roots before it.
  auto it = std::find(roots_.rbegin(), roots_.rend(), &o);
  // The base of a reverse iterator lies one past its element. In {A, B, C} with B found, it.base()
  // is at C and std::next(it).base() is at B.
  if (it != roots_.rend()) roots_.erase(std::next(it).base());
}

// ---------------------------------------------------------------- lifecycle

void World::activateTree(GameObject& o) {
  if (o.destroyed_ || o.building_ || !o.activeInHierarchy()) return;
  // The size is read on each turn, so components added by a hook are visited too.
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->destroyedFlag_) continue;
    if (!c->createdCalled_) {
      // Set before the call, so a hook that switches its object off and on does not get created()
      // twice.
      c->createdCalled_ = true;
      c->created();
      // If the hook switched off or destroyed the object, the rest of the tree waits. Components
      // not reached keep createdCalled_ false and get their turn at the next activation.
      if (o.destroyed_ || !o.activeInHierarchy()) return;
    }
    if (c->enabled_ && !c->live_ && !c->destroyedFlag_) goLive(*c);
    if (o.destroyed_ || !o.activeInHierarchy()) return;
  }
  // Hooks may move children, so a copy is walked and a child that has left this parent is skipped.
  auto children = o.transform_.children_;
  for (Transform* t : children)
    if (t->parent_ == &o.transform_ && t->gameObject().activeSelf_) activateTree(t->gameObject());
}

// Call it once the object is no longer active in the hierarchy, or the walk ends after the first
// component. Routines stop here, but scheduled calls are cancelled only on destruction.
void World::deactivateTree(GameObject& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->live_) goDormant(*c);
    // A deactivated() hook turned the object back on: activateTree has already run for it.
    if (o.activeInHierarchy()) return;
    routines_.stopAll(*c);
  }
  auto children = o.transform_.children_;
  for (Transform* t : children) {
    deactivateTree(t->gameObject());
    if (o.activeInHierarchy()) return;
  }
}

// Registration comes before activated(), so a hook that disables its component finds it in the
// lists and can take it out. The start is queued only while started() has not run, so later
// activations do not repeat it.
void World::goLive(Component& c) {
  c.live_ = true;
  auto add = [&](std::vector<Component*>& list, int& slot, bool has) {
    if (!has) return;
    slot = int(list.size());
    list.push_back(&c);
  };
  add(frameList_, c.frameSlot_, c.type_->hasFrame);
  add(physicsList_, c.physicsSlot_, c.type_->hasPhysicsStep);
  add(afterList_, c.afterSlot_, c.type_->hasAfterFrame);
  add(overlayList_, c.overlaySlot_, c.type_->hasOverlay);
  if (!c.startedCalled_) {
    c.startSlot_ = int(pendingStart_.size());
    pendingStart_.push_back(&c);
  }
  c.activated();
}

// Entries become null instead of being erased, so a walk in progress keeps its positions. The slot
// is trusted only if the list holds this component there: after runStarts() has moved its batch
// away, the same index may belong to another one.
void World::removeFromLists(Component& c) {
  auto drop = [&](std::vector<Component*>& list, int& slot) {
    if (slot >= 0 && slot < int(list.size()) && list[size_t(slot)] == &c) {
      list[size_t(slot)] = nullptr;
      listsDirty_ = true;
    }
    slot = -1;
  };
  drop(frameList_, c.frameSlot_);
  drop(physicsList_, c.physicsSlot_);
  drop(afterList_, c.afterSlot_);
  drop(overlayList_, c.overlaySlot_);
  // A component not started yet leaves the list of those waiting for their start (which takes
  // the gaps as they are).
  if (c.startSlot_ >= 0 && c.startSlot_ < int(pendingStart_.size()) &&
      pendingStart_[size_t(c.startSlot_)] == &c)
    pendingStart_[size_t(c.startSlot_)] = nullptr;
  c.startSlot_ = -1;
}

void World::goDormant(Component& c) {
  c.live_ = false;
  // Leaving the lists comes before the hook, so a deactivated() that turns the component on again
  // registers it afresh.
  removeFromLists(c);
  c.deactivated();
}

// Closes the gaps and renumbers: {A, null, C} becomes {A, C} and the slot of C goes from 2 to 1.
// It must not run during a forEachLive() walk, which would then skip entries.
void World::compactLists() {
  if (!listsDirty_) return;
  auto compact = [](std::vector<Component*>& list, int Component::*slot) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    for (size_t i = 0; i < list.size(); ++i) list[i]->*slot = int(i);
  };
  compact(frameList_, &Component::frameSlot_);
  compact(physicsList_, &Component::physicsSlot_);
  compact(afterList_, &Component::afterSlot_);
  compact(overlayList_, &Component::overlaySlot_);
  listsDirty_ = false;
}

void World::runStarts() {
  // started() may create objects whose own started() then runs in the same pass.
  for (int pass = 0; pass < 16 && !pendingStart_.empty(); ++pass) {
    // Taking the batch out lets started() queue more components without disturbing this loop. What
    // is still queued after 16 passes waits for the next call.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (Component* c : batch) {
      // A component switched off by an earlier started() is skipped, not lost: goLive() queues it
      // again, as its start has not run.
      if (!c || c->startedCalled_ || !c->live_ || c->destroyedFlag_) continue;
      c->startedCalled_ = true;
      c->started();
    }
  }
}

template <class Fn>
void World::forEachLive(std::vector<Component*>& list, Fn fn) {
  // The count is fixed here, so components going live during the walk wait for the next one.
  // Dormant ones need no test, as goDormant() leaves null in their place.
  size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c && c->startedCalled_ && !c->destroyedFlag_) fn(*c);
  }
}

// ---------------------------------------------------------------- destruction

void World::flushDestroyed() {
  // A scene load asked for by a destroyed() hook waits for the end of the next frame.
  ++deferLoads_;
  // Hooks may destroy more, which the next pass takes. After 64 passes the remainder stays queued
  // for a later flush.
  for (int pass = 0; pass < 64; ++pass) {
    if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) break;
    // Components go first in each pass: if their object were freed before them, the queued
    // pointers would dangle.
    auto comps = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (Component* c : comps) {
      GameObject& o = *c->object_;
      if (o.destroyed_) continue;  // freed with its object below
      if (c->live_) goDormant(*c);
      routines_.stopAll(*c);
      scheduler_.cancelAll(*c);
      // Only a component that had created() gets destroyed(), and deactivated() has run before it
      // if it was live.
      if (c->createdCalled_) c->destroyed();
      auto it = std::find_if(o.components_.begin(), o.components_.end(),
                             [&](auto& p) { return p.get() == c; });
      if (it != o.components_.end()) o.components_.erase(it);
    }

    auto objects = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    std::vector<GameObject*> all;
    std::unordered_set<GameObject*> seen;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
      // An object may be queued both by itself and through its parent. With child C queued before
      // parent P, all becomes {C, P} and C is not taken twice.
      if (!seen.insert(&o).second) return;
      all.push_back(&o);
      for (Transform* t : o.transform_.children_) collect(t->gameObject());
    };
    for (GameObject* o : objects) collect(*o);
    // Hooks of the whole batch run before anything in it is freed, so a destroyed() hook can still
    // reach its parent, children and siblings.
    for (GameObject* o : all) {
      for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        c->destroyedFlag_ = true;
        if (c->live_) goDormant(*c);
        routines_.stopAll(*c);
        scheduler_.cancelAll(*c);
        if (c->createdCalled_) c->destroyed();
      }
    }
    for (GameObject* o : all)
      for (auto& s : systems_) s->objectDestroyed(*o);
    // Unlink what goes from what stays. A destroyed() hook may have moved a dying child to
    // the top level or under a living object, so every freed object is checked.
    std::unordered_set<GameObject*> named(objects.begin(), objects.end());
    size_t dyingRoots = 0;
    // Children leaving a parent are taken out together: one by one, many children of one
    // parent (a saved world's pieces) would each search the parent's list.
    std::unordered_map<Transform*, std::vector<Transform*>> leaving;
    for (GameObject* o : all) {
      Transform& t = o->transform_;
      if (!t.parent_)
        ++dyingRoots;
      else if (named.count(o) || !seen.count(&t.parent_->gameObject()))
        leaving[t.parent_].push_back(&t);
      // An object a hook put under a dying one goes too, in the next pass.
      for (size_t i = t.children_.size(); i-- > 0;) {
        Transform* c = t.children_[i];
        if (seen.count(&c->gameObject())) continue;
        // Detaching shortens children_, which is why the loop counts down.
        c->detachFromParent();
        destroy(c->gameObject());
      }
    }
    for (auto& [parent, children] : leaving) parent->detachChildren(children);
    // Roots leave in one sweep: a whole scene going would otherwise search the roots once for
    // each of them.
    if (dyingRoots == 1) {
      for (GameObject* o : all)
        if (!o->transform_.parent_) eraseRoot(*o);
    } else if (dyingRoots > 1) {
      std::erase_if(roots_, [&](GameObject* r) { return !r->transform_.parent_ && seen.count(r); });
    }
    // Free children before parents; each object leaves the storage by swapping with the last.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      GameObject* o = *it;
      o->markDead();
      for (auto& c : o->components_) c->markDead();
      // Freeing index 1 of 5 moves the object at index 4 into its place, corrects that object's
      // index to 1 and drops the last entry. The order of objects_ therefore means nothing; scene
      // order comes from roots_ and the children.
      size_t idx = o->storageIndex_;
      if (idx >= objects_.size() || objects_[idx].get() != o) continue;
      if (idx != objects_.size() - 1) {
        std::swap(objects_[idx], objects_.back());
        objects_[idx]->storageIndex_ = idx;
      }
      objects_.pop_back();
    }
  }
  compactLists();
  --deferLoads_;
}

// ---------------------------------------------------------------- lookups

void World::visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const {
  std::function<bool(GameObject&)> walk = [&](GameObject& o) {
    // True here means "skip this subtree and go on", while false from fn ends the whole walk.
    if (o.destroyed_) return true;
    if (!includeInactive && !o.activeSelf_) return true;
    if (!fn(o)) return false;
    for (Transform* t : o.transform_.children_)
      if (!walk(t->gameObject())) return false;
    return true;
  };
  for (GameObject* r : roots_)
    if (!walk(*r)) return;
}

GameObject* World::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  // "/A/B/C" gives first "A" and rest "B/C". If several roots are called "A", one without "B/C"
  // below it does not end the search.
  std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
  for (GameObject* r : roots_) {
    if (r->destroyed_ || r->name != first) continue;
    if (rest.empty()) return r;
    if (Transform* t = r->transform_.find(rest)) return &t->gameObject();
  }
  return nullptr;
}

GameObject* World::findWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  visit(
      [&](GameObject& o) {
        if (o.tag == tag && o.activeInHierarchy()) found = &o;
        return found == nullptr;
      },
      false);
  return found;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  visit(
      [&](GameObject& o) {
        if (o.tag == tag) out.push_back(&o);
        return true;
      },
      false);
  return out;
}

GameObject* World::findByName(std::string_view name, bool includeInactive) const {
  GameObject* found = nullptr;
  visit(
      [&](GameObject& o) {
        if (o.name == name) found = &o;
        return found == nullptr;
      },
      includeInactive);
  return found;
}

int World::rootIndex(const GameObject& o) const {
  auto it = std::find(roots_.begin(), roots_.end(), &o);
  return it == roots_.end() ? -1 : int(it - roots_.begin());
}

// ---------------------------------------------------------------- scenes

bool World::loadScene(int buildIndex) {
  auto& scenes = resources_.buildScenes();
  if (buildIndex < 0 || buildIndex >= int(scenes.size())) {
    log::error("no scene with build index {}", buildIndex);
    return false;
  }
  return loadScene(scenes[size_t(buildIndex)]);
}

bool World::loadScene(std::string_view name) {
  if (!resources_.hasScene(name)) {
    log::error("no scene '{}' in {}", name, (resources_.root() / "scenes").string());
    return false;
  }
  // During a frame, or while a load or a destruction runs hooks, the load waits for the end
  // of the (next) frame: loading now would free objects whose hooks are running.
  if (inFrame_ || deferLoads_ > 0) {
    // The latest request replaces a waiting one. True then means only that the load is queued; a
    // file that cannot be read is logged later.
    pendingScene_ = std::string(name);
    return true;
  }
  std::string text;
  auto file = resources_.sceneFile(name);
  if (!readFile(file, text)) {
    log::error("cannot read scene '{}' ({})", name, file.string());
    return false;
  }
  std::string error;
  if (!loadSceneFromJson(std::string(name), text, file.string(), &error)) {
    log::error("{}", error);
    return false;
  }
  return true;
}

bool World::loadSceneFromJson(const std::string& name, const std::string& text,
                              const std::string& fileLabel, std::string* error) {
  SceneBuilder builder(*this);
  std::vector<GameObject*> newRoots;
  // A failed build returns before the old scene is touched.
  if (!builder.buildScene(text, fileLabel, newRoots)) {
    if (error) *error = builder.error();
    return false;
  }
  ++deferLoads_;
  // The new scene is complete: only now does the old one go.
  for (GameObject* r : std::vector<GameObject*>(roots_))
    if (!r->keptAcrossLoads_) destroy(*r);
  flushDestroyed();
  auto objects = builder.take();
  for (auto& o : objects) {
    o->building_ = false;
    o->storageIndex_ = objects_.size();
    objects_.push_back(std::move(o));
  }
  // Every new root is listed before the first is activated, so created() hooks can find objects
  // under the others. Roots kept from the old scene stay in front.
  for (GameObject* r : newRoots) roots_.push_back(r);
  sceneName_ = name;
  sceneIndex_ = resources_.sceneIndex(name);
  clock_.sceneLoadTime = clock_.time;
  for (GameObject* r : newRoots) activateTree(*r);
  for (auto& s : systems_) s->sceneLoaded();
  --deferLoads_;
  return true;
}

void World::performSceneLoad() {
  std::string name = std::move(*pendingScene_);
  // Emptied before loading, because a hook run by the load may ask for another scene, and a later
  // reset would lose that request.
  pendingScene_.reset();
  loadScene(name);
}

// ---------------------------------------------------------------- the frame

void World::step(float realDt) {
  inFrame_ = true;
  clock_.frameCount++;
  // With realDt 0.02 and timeScale 0.5, dt is 0.01. A hold or a negative scale gives 0.
  float dt = clock_.timeHolds > 0 ? 0 : realDt * std::max(0.0f, clock_.timeScale);
  clock_.realDelta = realDt;
  // A step of zero real time does not count as paused, so calls and routines already due still run
  // in it.
  bool paused = dt <= 0 && realDt > 0;
  clock_.frameDelta = dt;
  clock_.time += dt;

  for (size_t i = 0; i < timedDestroy_.size();) {
    if (timedDestroy_[i].due <= clock_.time + kTimeEpsilon) {
      if (GameObject* o = timedDestroy_[i].object.get()) destroy(*o);
      // The next entry moves into place i, so i is not raised here.
      timedDestroy_.erase(timedDestroy_.begin() + long(i));
    } else {
      ++i;
    }
  }

  runStarts();
  // Physics runs in fixed steps and the remainder carries over: if the step were 0.02, a dt of
  // 0.05 would run two and leave 0.01.
  clock_.accumulator += dt;
  while (clock_.accumulator + kTimeEpsilon >= Clock::kPhysicsStep) {
    clock_.accumulator -= Clock::kPhysicsStep;
    clock_.inPhysicsStep = true;
    forEachLive(physicsList_, [](Component& c) { c.physicsStep(Clock::kPhysicsStep); });
    for (auto& s : systems_) s->physicsStep(Clock::kPhysicsStep);
    clock_.inPhysicsStep = false;
    // Objects made during the physics step get started() now, so they can join the next step or
    // this frame.
    runStarts();
  }
  // The tolerance may let a step run a hair early and leave a tiny negative remainder.
  if (clock_.accumulator < 0) clock_.accumulator = 0;

  for (auto& s : systems_) s->beforeFrame(dt);
  forEachLive(frameList_, [dt](Component& c) { c.frame(dt); });
  // A paused game's calls and routines wait, those that wait for the next frame too.
  if (!paused) {
    scheduler_.runDue(clock_.time);
    routines_.resumeDue(clock_);
  }
  forEachLive(afterList_, [](Component& c) { c.afterFrame(); });
  for (auto& s : systems_) s->afterFrame(dt);

  flushDestroyed();
  // Must be false before the load below, or loadScene() would only queue the scene again.
  inFrame_ = false;
  if (pendingScene_) performSceneLoad();
  if (profile_) profile_->commitIfDue();
}

void World::clear() {
  for (GameObject* r : std::vector<GameObject*>(roots_)) destroy(*r);
  flushDestroyed();
  scheduler_.clear();
  routines_.clear();
  timedDestroy_.clear();
  pendingStart_.clear();
  pendingScene_.reset();
}

}  // namespace kostka
