/*
 * Answers settings lookups as text, from the environment first and then from two JSON files held
 * in one shared Files. The files are read under the mutex at the first lookup the environment does
 * not answer, or at loadError(). reload() only clears the loaded flag, so the next such call reads
 * them again.
 */
#include "engine/settings.h"

#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/resources.h"

namespace kostka::settings {
namespace {

struct Files {
  std::mutex mutex;
  bool loaded = false;
  nlohmann::json user, shipped;
  std::optional<std::string> error;  // the first file that could not be read as settings
};

Files& files() {
  static Files f;
  return f;
}

// A file that cannot be read counts as absent and gives an empty object without an error. Broken
// content gives one too, but is logged, and the first such failure is kept in `error`.
nlohmann::json readSettings(const std::filesystem::path& file, std::optional<std::string>& error) {
  std::string text, err;
  nlohmann::json j;
  if (!readFile(file, text)) return nlohmann::json::object();
  if (!parseJson(text, j, err) || !j.is_object()) {
    const std::string why =
        fmt::format("{}: {}", file.string(), err.empty() ? "expected a JSON object" : err);
    log::error("{}", why);
    if (!error) error = why;
    return nlohmann::json::object();
  }
  return j;
}

std::filesystem::path userSettingsFile() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::filesystem::path(x) / "kostka" / "settings.json";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".config" / "kostka" / "settings.json";
  return {};
}

// The caller holds the mutex.
void load(Files& f) {
  if (f.loaded) return;
  f.error.reset();
  auto user = userSettingsFile();
  f.user = user.empty() ? nlohmann::json::object() : readSettings(user, f.error);
  f.shipped = readSettings(contentDir() / "settings.json", f.error);
  f.loaded = true;
}

// Null, lists and objects have no text, so get() moves on to the next source.
std::optional<std::string> asText(const nlohmann::json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  if (j.is_number() || j.is_boolean()) return j.dump();
  return std::nullopt;
}

}  // namespace

// "server.port" is looked up as KOSTKA_SERVER_PORT, where even an empty value wins. In the files
// it is one flat key with the dot in it, not a nested object.
std::optional<std::string> get(std::string_view name) {
  std::string env = "KOSTKA_";
  for (char c : name) env += c == '.' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
  if (const char* v = std::getenv(env.c_str())) return std::string(v);
  Files& f = files();
  std::lock_guard lock(f.mutex);
  load(f);
  std::string key(name);
  if (f.user.contains(key))
    if (auto t = asText(f.user[key])) return t;
  if (f.shipped.contains(key))
    if (auto t = asText(f.shipped[key])) return t;
  return std::nullopt;
}

std::string get(std::string_view name, std::string_view fallback) {
  auto v = get(name);
  return v ? *v : std::string(fallback);
}

int getInt(std::string_view name, int fallback) {
  auto v = get(name);
  if (!v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  // An empty text also leaves `end` at the closing null, so it is tested apart; "80" gives 80,
  // "80x" the fallback.
  return (end && *end == '\0' && !v->empty()) ? int(n) : fallback;
}

std::optional<std::string> loadError() {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  load(f);
  return f.error;
}

void reload() {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  f.loaded = false;
}

}  // namespace kostka::settings
