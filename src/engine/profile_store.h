#pragma once
// The player's profile: typed values by key in one SQLite file. Reads come from memory, a write
// is visible at once, and writes reach the file on flush(), on orderly exit and every few
// seconds in between (in one transaction, in WAL mode), so a killed process never corrupts
// the file and loses at most the last few seconds.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace kostka {

class ProfileStore {
 public:
  using Stored = std::variant<int, float, std::string>;
  static constexpr double kCommitInterval = 2.0;  // seconds between automatic commits

  // Opens (or creates) the file; ":memory:" keeps the profile in memory only. A file that
  // cannot be used is left untouched: the store logs why and keeps the profile in memory.
  explicit ProfileStore(const std::filesystem::path& file);
  ~ProfileStore();
  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  // The user's data directory: $XDG_DATA_HOME/kostka/profile.db (or ~/.local/share/...).
  static std::filesystem::path defaultFile();

  // False when the file could not be opened and the store fell back to memory.
  bool persistent() const { return persistent_; }
  const std::string& openError() const { return openError_; }

  bool has(const std::string& key) const;
  int getInt(const std::string& key) const { return getInt(key, 0); }
  int getInt(const std::string& key, int fallback) const;
  float getFloat(const std::string& key) const;
  std::string getString(const std::string& key) const;
  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  const Stored* find(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Writes every pending change to the file at once.
  bool flush();
  // Commits when changes are pending and the last commit is older than kCommitInterval.
  void commitIfDue();
  size_t pendingCount() const { return pending_.size(); }

  // Runs `writes` with every commit held back (flush() and commitIfDue() inside it wait), then
  // commits in one transaction: after a crash at any moment the file holds all of these writes
  // or none of them. Groups may nest; the outermost one commits. Returns what the commit did.
  template <class Writes>
  bool writeTogether(Writes&& writes) {
    {
      struct Hold {
        int& depth;
        ~Hold() { --depth; }
      } hold{++groupDepth_};
      writes();
    }
    return groupDepth_ > 0 || flush();
  }
  bool inWriteGroup() const { return groupDepth_ > 0; }

 private:
  void set(const std::string& key, Stored value);
  bool open(const std::filesystem::path& file);
  bool exec(const char* sql);

  sqlite3* db_ = nullptr;
  bool persistent_ = false;
  std::string openError_;
  std::map<std::string, Stored> values_;
  std::map<std::string, std::optional<Stored>> pending_;  // nullopt: delete
  int groupDepth_ = 0;                                    // open writeTogether() calls
  std::chrono::steady_clock::time_point lastCommit_ = std::chrono::steady_clock::now();
};

}  // namespace kostka
