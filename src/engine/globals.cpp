/*
 * Holds the process-wide list of named targets and, for each world, the numbers of the sounds
 * played in it. Registration fills a target through add(); tools then reach it with find() or
 * all() and its members with field() or method(), which return the first match or nullptr.
 */
#include "engine/globals.h"

#include "engine/world_part.h"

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
  static GlobalTargets r;
  return r;
}

// Registering a name again extends the same target. Targets are held by pointer, so references to
// them survive growth of the list.
GlobalTarget& GlobalTargets::add(std::string name) {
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
struct GameSounds {
  std::vector<int> sounds;
};
// A run that never reads them keeps at most this many.
constexpr size_t kMaxPlayedSounds = 10000;
}  // namespace

void noteGameSound(World& world, int sound) {
  auto& sounds = worldPart<GameSounds>(world).sounds;
  // At 10000 sounds the oldest goes before the new one is added, so the size stays at 10000.
  if (sounds.size() >= kMaxPlayedSounds) sounds.erase(sounds.begin());
  sounds.push_back(sound);
}

std::vector<int> takeGameSounds(World& world) {
  // Hands the list over and leaves an empty one, so no sound is returned twice.
  return std::exchange(worldPart<GameSounds>(world).sounds, {});
}

}  // namespace kostka
