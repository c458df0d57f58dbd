#pragma once
// The player's profile: typed values by key in one SQLite file. Reads come from memory, a write
// is visible at once, and writes reach the file on flush(), on orderly exit and every few
// seconds in between (in one transaction, in WAL mode), so a killed process never corrupts
// the file and loses at most the last few seconds.
#include <chrono>
#include <filesystem>
#include <functional>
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

  // False when the file could not be opened and the store fell back to memory, or when it can
  // only be read (its values are there, openError() says why nothing will be saved).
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
  // Calls visit(key, value) for every key that starts with `prefix`, in key order.
  template <class Visit>
  void visitPrefix(const std::string& prefix, Visit&& visit) const {
    // The keys with the prefix run from it to the first key past all of them, so no key is
    // compared on the way.
    const auto end = prefixEnd(prefix);
    for (auto it = values_.lower_bound(prefix); it != end; ++it) visit(it->first, it->second);
  }

  // Writes every pending change to the file at once, waiting up to the lock timeout for a
  // lock held by another program (explicit saves, exit). False also, every time, when another
  // program held the file when it was opened: the session runs without it.
  bool flush();
  // Writes pending changes only when the file can be locked at once, so that a frame never
  // waits for another program; false leaves them pending for a later try.
  bool tryCommit();
  // Tries a commit when changes are pending and the last try is older than kCommitInterval.
  void commitIfDue();
  // The keys changed since the last commit (a key changed twice counts once).
  size_t pendingCount() const;
  // Why the last write failed, in words for the player; empty after a good one.
  const std::string& writeError() const { return writeError_; }
  // For the player at exit, after a flush that failed: what was lost and why.
  std::string lossReport() const;
  void setLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }
  // Called after each commit that wrote changes to the file (the browser then copies its file
  // system into the browser's storage).
  void onWritten(std::function<void()> written) { written_ = std::move(written); }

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
  // The first key after every key that starts with `prefix`.
  std::map<std::string, Stored>::const_iterator prefixEnd(std::string prefix) const;
  bool open(const std::filesystem::path& file);
  bool exec(const char* sql);
  bool commit(bool waitForLock);

  sqlite3* db_ = nullptr;
  std::string file_;
  bool persistent_ = false;
  bool lockedAtOpen_ = false;  // another program held the file when it was opened
  std::string openError_;
  std::string writeError_;
  std::chrono::milliseconds lockTimeout_{2000};
  bool commitsFailing_ = false;  // the periodic commits' failure is logged once per spell
  std::map<std::string, Stored> values_;
  // The changes since the last commit in the order made (nullopt: delete), so that a write
  // costs an append; a key changed again appears again, and the last change wins at the commit.
  // A key set every frame while commits fail is kept from growing it without bound.
  std::vector<std::pair<std::string, std::optional<Stored>>> pending_;
  size_t compactAt_ = 0;
  static constexpr size_t kFirstCompaction = 4096;
  void note(const std::string& key, std::optional<Stored> value);
  void compactPending();
  int groupDepth_ = 0;  // open writeTogether() calls
  std::chrono::steady_clock::time_point lastCommit_ = std::chrono::steady_clock::now();
  std::function<void()> written_;
};

}  // namespace kostka
