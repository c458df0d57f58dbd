/*
 * Holds two process-wide stores: the registry of global targets, looked up by name, and a bounded
 * queue of played sounds. Targets are filled in through registration, then searched in order,
 * while the sound queue is emptied by its reader and has a lock of its own.
 */
#include "engine/globals.h"

#include <mutex>

namespace kostka {

const GlobalField* GlobalTarget::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const GlobalMethod* GlobalTarget::method(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

GlobalTargets& GlobalTargets::instance() {
  // Built on first use, so registrations run by static initialisers find it ready in whatever
  // order they run.
  static GlobalTargets r;
  return r;
}

GlobalTarget& GlobalTargets::add(std::string name) {
  // A repeated name returns the existing target, so several registrations can add to it.
  for (auto& t : targets_)
    if (t->name == name) return *t;
  auto t = std::make_unique<GlobalTarget>();
  t->name = std::move(name);
  targets_.push_back(std::move(t));
  return *targets_.back();
}

const GlobalTarget* GlobalTargets::find(std::string_view name) const {
  for (auto& t : targets_)
    if (t->name == name) return t.get();
  return nullptr;
}

std::vector<const GlobalTarget*> GlobalTargets::all() const {
  std::vector<const GlobalTarget*> out;
  for (auto& t : targets_) out.push_back(t.get());
  return out;
}

namespace {
struct PlayedSounds {
  std::mutex mutex;
  std::vector<int> sounds;
};
PlayedSounds& played() {
  static PlayedSounds p;
  return p;
}
// A run that never reads them keeps at most this many.
constexpr size_t kMaxPlayedSounds = 10000;
}  // namespace

void noteGameSound(int sound) {
  auto& p = played();
  std::lock_guard lock(p.mutex);
  if (p.sounds.size() >= kMaxPlayedSounds) p.sounds.erase(p.sounds.begin());
  p.sounds.push_back(sound);
}

std::vector<int> takeGameSounds() {
  auto& p = played();
  std::lock_guard lock(p.mutex);
  return std::exchange(p.sounds, {});
}

}  // namespace kostka
