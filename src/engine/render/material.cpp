/*
 * Reads material files from JSON and keeps the results in a cache shared by the whole process.
 * findMaterial() looks up the cache under a mutex and calls load() on a miss; a failed load is
 * cached too, as a default material. forgetMaterials() empties the cache and raises the generation
 * number, by which holders of a material learn to look it up again.
 */
#include "engine/render/material.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene_builder.h"

namespace kostka {
namespace {

// Keyed by content folder and path, so worlds on other content folders do not mix.
std::map<std::string, std::unique_ptr<Material>, std::less<>>& cache() {
  static std::map<std::string, std::unique_ptr<Material>, std::less<>> materials;
  return materials;
}

// Worlds on threads of their own share the cache.
std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

// Atomic, so that materialsGeneration() can read it without taking the cache's mutex.
std::atomic<uint64_t>& generation() {
  static std::atomic<uint64_t> g = 0;
  return g;
}

// Compares whole path components: "a/../b" is refused, "a..b" is allowed.
bool safePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

bool readColour(const nlohmann::json& j, Color& out, std::string& error) {
  Value v;
  if (!jsonToValue(j, TypeDesc{Kind::Color}, nullptr, nullptr, v, error)) return false;
  out = *v.as<Color>();
  return true;
}

// Fills `m` from the file; on failure says why and leaves the defaults.
bool load(Resources& resources, std::string_view path, Material& m, std::string& error) {
  if (!safePath(path)) {
    error = fmt::format("invalid material path '{}'", path);
    return false;
  }
  auto file = resources.file(std::string(path) + ".material");
  std::string text;
  if (!readFile(file, text)) {
    error = fmt::format("no material '{}' ({})", path, file.string());
    return false;
  }
  nlohmann::json j;
  std::string perr;
  if (!parseJson(text, j, perr)) {
    error = fmt::format("{}: {}", file.string(), perr);
    return false;
  }
  if (!j.is_object()) {
    error = fmt::format("{}: expected an object with colour, texture, emission", file.string());
    return false;
  }
  // Filled apart from `m`, so a file that fails halfway leaves no mix of its values and the
  // defaults.
  Material read;
  read.path = std::string(path);
  for (auto& [key, value] : j.items()) {
    std::string what;
    if (key == "colour" || key == "color") {
      if (!readColour(value, read.colour, what)) what = "colour: " + what;
    } else if (key == "emission") {
      if (!readColour(value, read.emission, what)) what = "emission: " + what;
    } else if (key == "texture") {
      // The type test has to come first, as get() throws on a value that is not a string. An empty
      // texture path is refused as well.
      if (!value.is_string() || !safePath(value.get<std::string>()))
        what = "texture: expected a file path under resources/";
      else
        read.texture = value.get<std::string>();
    } else {
      // An unknown key rejects the whole file, including any colour already read.
      what = fmt::format("unknown key '{}'", key);
    }
    if (!what.empty()) {
      error = fmt::format("{}: {}", file.string(), what);
      return false;
    }
  }
  read.found = true;
  m = std::move(read);
  return true;
}

}  // namespace

const Material& findMaterial(Resources& resources, std::string_view path) {
  // The newline keeps folder and path apart, so that different pairs do not run together into one
  // key.
  std::string key = resources.root().string() + '\n' + std::string(path);
  // Held while the file is read, so threads asking for the same material load it once.
  std::lock_guard lock(cacheMutex());
  auto& materials = cache();
  if (auto it = materials.find(key); it != materials.end()) return *it->second;
  auto m = std::make_unique<Material>();
  m->path = std::string(path);
  std::string error;
  if (!load(resources, path, *m, error))
    log::once(log::Level::Warning, fmt::format("{}: using the default colour", error));
  return *materials.emplace(std::move(key), std::move(m)).first->second;
}

// Destroys the cached materials, so references from findMaterial() must not be used afterwards.
void forgetMaterials() {
  std::lock_guard lock(cacheMutex());
  cache().clear();
  ++generation();
}

uint64_t materialsGeneration() {
  return generation();
}

}  // namespace kostka
