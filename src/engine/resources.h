#pragma once
// The content folder: scenes, object templates and other resources by resource path, the
// build's scene list and the named layers.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kostka {

struct TemplatePlan;

// The content folder: KOSTKA_CONTENT when set, else the source tree the binary was built from.
std::filesystem::path contentDir();

class Resources {
 public:
  explicit Resources(std::filesystem::path root = contentDir());

  const std::filesystem::path& root() const { return root_; }
  void setRoot(std::filesystem::path root);

  // "szesciany/c_trawa_klocek" -> <content>/resources/szesciany/c_trawa_klocek.json
  std::filesystem::path templateFile(std::string_view path) const;
  bool hasTemplate(std::string_view path) const;
  // The parsed template, cached; nullptr with `error` set when missing or malformed.
  std::shared_ptr<const nlohmann::json> templateJson(std::string_view path,
                                                     std::string* error = nullptr);
  // A template's build as recorded by the scene builder, cached beside its JSON.
  std::shared_ptr<const TemplatePlan> templatePlan(std::string_view path) const;
  void keepTemplatePlan(std::string_view path, std::shared_ptr<const TemplatePlan> plan);
  // Template paths directly inside a resource folder, in name order.
  std::vector<std::string> listFolder(std::string_view folder) const;
  // Any other resource file (sounds, pictures) by its path with extension.
  std::filesystem::path file(std::string_view path) const { return root_ / "resources" / path; }

  // The build's scenes, index 0 first (content/scenes/build.json).
  const std::vector<std::string>& buildScenes();
  std::filesystem::path sceneFile(std::string_view name) const;
  // A scene file of that name inside the content's scenes folder (no absolute or ".." names).
  bool hasScene(std::string_view name) const;
  int sceneIndex(std::string_view name);

  // Named layers (content/layers.json), index = layer number.
  const std::vector<std::string>& layerNames();
  std::optional<int> layer(std::string_view name);

 private:
  std::filesystem::path root_;
  std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> templates_;
  std::map<std::string, std::shared_ptr<const TemplatePlan>, std::less<>> plans_;
  std::optional<std::vector<std::string>> scenes_;
  std::optional<std::vector<std::string>> layers_;
};

// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& file, std::string& out);
// Parses JSON; on failure `error` names the line and column (also of a number out of range).
bool parseJson(const std::string& text, nlohmann::json& out, std::string& error);
bool parseJson(const std::string& text, nlohmann::ordered_json& out, std::string& error);
// A regular file there; false, never an exception, for names the system cannot take.
bool isFile(const std::filesystem::path& file);

}  // namespace kostka
