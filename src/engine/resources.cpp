/*
 * Turns resource, scene and layer names into files under one content root and reads the JSON
 * behind them. Names pass a path check before templates, template folders or scene files are
 * looked up; template text then goes through readFile and parseJson, and the parsed result is kept
 * by name. The scene and layer lists are read on first use and then kept. The root and these
 * caches belong together, so setRoot replaces the one and drops the others.
 */
#include "engine/resources.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/log.h"

#ifndef KOSTKA_CONTENT_DIR
#define KOSTKA_CONTENT_DIR "content"
#endif

namespace kostka {

// A non-empty KOSTKA_CONTENT wins over the folder compiled in; set but empty counts as unset.
std::filesystem::path contentDir() {
  if (const char* env = std::getenv("KOSTKA_CONTENT"); env && *env) return env;
  return KOSTKA_CONTENT_DIR;
}

// Binary mode keeps the bytes as they are on disk, line ends included. When the file can't be
// opened, out keeps its old value.
bool readFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

namespace {

// "line L, column C" of a byte offset.
std::string placeOf(const std::string& text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return fmt::format("line {}, column {}", line, col);
}

// One body for both the sorted and the ordered JSON type. A throw comes before the assignment, so
// out is unchanged on failure.
template <class J>
bool parseAnyJson(const std::string& text, J& out, std::string& error) {
  try {
    out = J::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    auto pos = what.find("parse error");
    error = fmt::format("{}: invalid JSON ({})", placeOf(text, e.byte),
                        pos == std::string::npos ? what : what.substr(pos));
    return false;
  } catch (const nlohmann::json::exception& e) {
    // A number beyond a double's range ("number overflow parsing '1e400'"): the message names
    // the number, which places it.
    std::string what = e.what();
    const size_t open = what.find('\''), close = what.rfind('\'');
    size_t byte = text.size();
    if (open != std::string::npos && close > open)
      byte = std::min(byte, text.find(what.substr(open + 1, close - open - 1)));
    const size_t cut = what.find("] ");
    error = fmt::format("{}: invalid JSON ({})", placeOf(text, byte),
                        cut == std::string::npos ? what : what.substr(cut + 2));
    return false;
  }
}

}  // namespace

bool parseJson(const std::string& text, nlohmann::json& out, std::string& error) {
  return parseAnyJson(text, out, error);
}

bool parseJson(const std::string& text, nlohmann::ordered_json& out, std::string& error) {
  return parseAnyJson(text, out, error);
}

bool isFile(const std::filesystem::path& file) {
  std::error_code ec;  // a name too long for the system is no file, not a fault
  return std::filesystem::is_regular_file(file, ec);
}

Resources::Resources(std::filesystem::path root) : root_(std::move(root)) {}

void Resources::setRoot(std::filesystem::path root) {
  // References from buildScenes() and layerNames() end here; templates and plans that callers hold
  // as shared pointers live on.
  root_ = std::move(root);
  templates_.clear();
  plans_.clear();
  scenes_.reset();
  layers_.reset();
}

static bool safeResourcePath(std::string_view path) {
  // Resource paths come from content and scripts: keep them inside the content folder.
  if (path.empty() || path.front() == '/') return false;
  std::filesystem::path p(path);
  // Compared part by part: "a/../b" is refused, while "a..b" passes.
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

std::filesystem::path Resources::templateFile(std::string_view path) const {
  return root_ / "resources" / (std::string(path) + ".json");
}

// Looks at the disk alone and doesn't parse, so a template with broken JSON still counts as
// present.
bool Resources::hasTemplate(std::string_view path) const {
  return safeResourcePath(path) && isFile(templateFile(path));
}

std::shared_ptr<const nlohmann::json> Resources::templateJson(std::string_view path,
                                                              std::string* error) {
  // Only paths that passed the check below are ever stored, so a hit can skip it.
  if (auto it = templates_.find(path); it != templates_.end()) return it->second;
  auto fail = [&](std::string msg) -> std::shared_ptr<const nlohmann::json> {
    if (error) *error = std::move(msg);
    return nullptr;
  };
  if (!safeResourcePath(path)) return fail(fmt::format("invalid resource path '{}'", path));
  auto file = templateFile(path);
  std::string text;
  if (!readFile(file, text)) return fail(fmt::format("no template '{}' ({})", path, file.string()));
  auto j = std::make_shared<nlohmann::json>();
  std::string perr;
  if (!parseJson(text, *j, perr)) return fail(fmt::format("{}: {}", file.string(), perr));
  // Reached only on success: a failed load leaves no entry, and the next call tries the disk
  // again.
  templates_.emplace(std::string(path), j);
  return j;
}

// Null means no plan has been kept for this path; none is built here.
std::shared_ptr<const TemplatePlan> Resources::templatePlan(std::string_view path) const {
  auto it = plans_.find(path);
  return it == plans_.end() ? nullptr : it->second;
}

void Resources::keepTemplatePlan(std::string_view path, std::shared_ptr<const TemplatePlan> plan) {
  plans_.insert_or_assign(std::string(path), std::move(plan));
}

std::vector<std::string> Resources::listFolder(std::string_view folder) const {
  std::vector<std::string> out;
  if (!safeResourcePath(folder)) return out;
  std::error_code ec;
  auto dir = root_ / "resources" / folder;
  // With ec, a folder that can't be opened gives an empty loop, not an exception.
  for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    // Folder "a" with b.json yields "a/b", the form templateJson takes.
    out.push_back(std::string(folder) + "/" + entry.path().stem().string());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::string>& Resources::buildScenes() {
  if (scenes_) return *scenes_;
  // Set before reading, so a failure is remembered as an empty list and logged once, not on every
  // call.
  scenes_.emplace();
  auto file = root_ / "scenes" / "build.json";
  std::string text, err;
  nlohmann::json j;
  if (!readFile(file, text)) {
    log::error("{}: cannot read the scene list", file.string());
  } else if (!parseJson(text, j, err)) {
    log::error("{}: {}", file.string(), err);
  } else if (!j.contains("scenes") || !j["scenes"].is_array()) {
    log::error("{}: expected {{\"scenes\": [names...]}}", file.string());
  } else {
    for (auto& s : j["scenes"])
      if (s.is_string()) scenes_->push_back(s.get<std::string>());
  }
  return *scenes_;
}

std::filesystem::path Resources::sceneFile(std::string_view name) const {
  return root_ / "scenes" / (std::string(name) + ".json");
}

// Asks for the file, not the build list: a scene can exist here and still have index -1.
bool Resources::hasScene(std::string_view name) const {
  return safeResourcePath(name) && isFile(sceneFile(name));
}

int Resources::sceneIndex(std::string_view name) {
  auto& s = buildScenes();
  auto it = std::find(s.begin(), s.end(), name);
  return it == s.end() ? -1 : int(it - s.begin());
}

const std::vector<std::string>& Resources::layerNames() {
  if (layers_) return *layers_;
  layers_.emplace();
  auto file = root_ / "layers.json";
  std::string text, err;
  nlohmann::json j;
  if (readFile(file, text) && parseJson(text, j, err) && j.contains("layers") &&
      j["layers"].is_array()) {
    // A layer's number is its position, so an entry that isn't a string becomes an empty name to
    // keep later ones in place.
    for (auto& s : j["layers"]) layers_->push_back(s.is_string() ? s.get<std::string>() : "");
  } else {
    *layers_ = {"Default", "TransparentFX", "IgnoreRay", "", "Water", "UI"};
  }
  return *layers_;
}

std::optional<int> Resources::layer(std::string_view name) {
  auto& l = layerNames();
  auto it = std::find(l.begin(), l.end(), name);
  // Empty names mark unnamed slots. In the fallback list "Water" gives 4, while "" would match
  // slot 3 and is turned away.
  if (it == l.end() || name.empty()) return std::nullopt;
  return int(it - l.begin());
}

}  // namespace kostka
