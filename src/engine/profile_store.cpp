#include "engine/profile_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "engine/log.h"

namespace kostka {

namespace {
// These numbers are stored in the type column, so changing one would make existing files read
// wrongly.
enum StoredType { kInt = 0, kFloat = 1, kText = 2 };

// SQLite's own words read like an internal fault ("attempt to write a readonly database");
// the usual causes are said plainly.
std::string plainError(sqlite3* db) {
  switch (sqlite3_errcode(db)) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
      return "the file is read-only: it, or the folder it is in, cannot be written";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the file is locked by another program (another copy of the game?)";
    case SQLITE_FULL:
      return "the disk is full";
    default:
      // Returned as a std::string because SQLite's message buffer may be overwritten by the next
      // call on the connection.
      return sqlite3_errmsg(db);
  }
}
}  // namespace

std::filesystem::path ProfileStore::defaultFile() {
  // KOSTKA_PROFILE names the file itself, while the other variables give a base folder. A variable
  // that is set but empty counts as unset.
  if (const char* p = std::getenv("KOSTKA_PROFILE"); p && *p) return p;
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::filesystem::path(h) / ".local" / "share";
  else
    base = std::filesystem::temp_directory_path();
  return base / "kostka" / "profile.db";
}

ProfileStore::ProfileStore(const std::filesystem::path& file) : file_(file.string()) {
  if (file == ":memory:") return;
  if (open(file)) {
    if (!persistent_)
      log::warning("profile '{}' cannot be saved ({}); changes stay in memory", file.string(),
                   openError_);
  } else {
    log::warning("profile '{}' cannot be used ({}); playing with a profile kept in memory only",
                 file.string(), openError_);
    const int code = db_ ? sqlite3_errcode(db_) : SQLITE_OK;
    lockedAtOpen_ = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    values_.clear();
  }
}

ProfileStore::~ProfileStore() {
  if (db_) {
    flush();
    sqlite3_close(db_);
  }
}

bool ProfileStore::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    openError_ = plainError(db_);
    return false;
  }
  return true;
}

bool ProfileStore::open(const std::filesystem::path& file) {
  std::error_code ec;
  // The error code is not checked: if the folder could not be made, opening the file fails next
  // and gives the reason.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    openError_ = db_ ? plainError(db_) : "cannot open";
    return false;
  }
  // Set before the first statements, so that a short lock held by another program is waited out
  // instead of failing the load.
  sqlite3_busy_timeout(db_, int(lockTimeout_.count()));
  // A file the game may only read still gives the player's values; writes fail at exit.
  const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
  // SQLite opens a write-protected file read-only even when read-write was asked for, so the open
  // above can succeed. The set-up statements are skipped then; if the table does not exist, the
  // SELECT below fails.
  if (readOnly)
    openError_ = "the file is read-only: it, or the folder it is in, cannot be written";
  else if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") ||
           !exec("CREATE TABLE IF NOT EXISTS profile (key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
                 "value) WITHOUT ROWID"))
    return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM profile", -1, &st, nullptr) !=
      SQLITE_OK) {
    openError_ = plainError(db_);
    return false;
  }
  int rc;
  int keyless = 0;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto keyText = sqlite3_column_text(st, 0);
    // Written by some other program: a row without a key has no value a game could ask for.
    if (!keyText) {
      ++keyless;
      continue;
    }
    std::string key = reinterpret_cast<const char*>(keyText);
    switch (sqlite3_column_int(st, 1)) {
      case kInt:
        values_[key] = sqlite3_column_int(st, 2);
        break;
      case kFloat:
        // A float is written as a double, which holds it exactly, so the same float comes back.
        values_[key] = float(sqlite3_column_double(st, 2));
        break;
      // Any type number other than 0 or 1 is read as text, and a NULL value becomes an empty
      // string.
      default: {
        auto t = sqlite3_column_text(st, 2);
        values_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "");
      }
    }
  }
  sqlite3_finalize(st);
  // Anything but SQLITE_DONE means that the loop ended on an error, not at the last row.
  if (rc != SQLITE_DONE) {
    openError_ = plainError(db_);
    return false;
  }
  if (keyless > 0)
    log::warning("profile '{}': skipped {} row(s) without a key", file.string(), keyless);
  persistent_ = !readOnly;
  return true;
}

// The pointer leads into values_: it stays valid until the key is removed, and a later set of that
// key changes what it shows.
const ProfileStore::Stored* ProfileStore::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool ProfileStore::has(const std::string& key) const {
  return values_.count(key) > 0;
}

int ProfileStore::getInt(const std::string& key, int fallback) const {
  auto v = find(key);
  if (!v) return fallback;
  if (auto i = std::get_if<int>(v)) return *i;
  // Written as another type: not an int, so the caller's fallback.
  return fallback;
}

// Types are not converted: a key stored with setInt as 5 reads as 0 here, just like a missing key.
// has() or find() can tell the two apart.
float ProfileStore::getFloat(const std::string& key) const {
  auto v = find(key);
  if (!v) return 0;
  if (auto f = std::get_if<float>(v)) return *f;
  return 0;
}

std::string ProfileStore::getString(const std::string& key) const {
  auto v = find(key);
  if (!v) return {};
  if (auto s = std::get_if<std::string>(v)) return *s;
  return {};
}

void ProfileStore::set(const std::string& key, Stored value) {
  values_[key] = value;
  note(key, std::move(value));
}

void ProfileStore::note(const std::string& key, std::optional<Stored> value) {
  if (!db_ && !lockedAtOpen_) return;  // counted for the loss report when locked at the start
  pending_.emplace_back(key, std::move(value));
  // A list twice as long as the keys held, and as what the last compaction kept (the deletes
  // among them), repeats itself; compacting only then costs each write a constant share, and a
  // save of many new keys never.
  if (pending_.size() >= std::max(compactAt_, kFirstCompaction + 2 * values_.size())) {
    compactPending();
    compactAt_ = 2 * pending_.size();
  }
}

// Only the last change of each key is kept, in key order.
void ProfileStore::compactPending() {
  std::vector<size_t> order(pending_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return pending_[a].first < pending_[b].first; });
  decltype(pending_) kept;
  kept.reserve(order.size());
  for (size_t n = 0; n < order.size(); ++n)
    if (n + 1 == order.size() || pending_[order[n]].first != pending_[order[n + 1]].first)
      kept.push_back(std::move(pending_[order[n]]));
  pending_ = std::move(kept);
}

size_t ProfileStore::pendingCount() const {
  std::vector<std::string_view> keys;
  keys.reserve(pending_.size());
  for (auto& change : pending_) keys.push_back(change.first);
  std::sort(keys.begin(), keys.end());
  return size_t(std::unique(keys.begin(), keys.end()) - keys.begin());
}

void ProfileStore::setInt(const std::string& key, int value) {
  set(key, value);
}
void ProfileStore::setFloat(const std::string& key, float value) {
  set(key, value);
}
void ProfileStore::setString(const std::string& key, const std::string& value) {
  set(key, value);
}

void ProfileStore::remove(const std::string& key) {
  values_.erase(key);
  note(key, std::nullopt);
}

std::map<std::string, ProfileStore::Stored>::const_iterator ProfileStore::prefixEnd(
    std::string prefix) const {
  // The smallest string above every one that starts with the prefix: its last byte that can grow,
  // grown, and what follows it dropped.
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xff) prefix.pop_back();
  if (prefix.empty()) return values_.end();
  prefix.back() = char(static_cast<unsigned char>(prefix.back()) + 1);
  return values_.lower_bound(prefix);
}

std::vector<std::string> ProfileStore::keys() const {
  std::vector<std::string> out;
  for (auto& [k, v] : values_) out.push_back(k);
  return out;
}

bool ProfileStore::flush() {
  // The player's profile was there but another program held it: this session played without
  // it, which the end must say as plainly as a lock met during play.
  if (lockedAtOpen_) return false;
  // Inside a write group the group's end commits.
  if (groupDepth_ > 0) return true;
  return commit(true);
}

bool ProfileStore::tryCommit() {
  if (groupDepth_ > 0) return true;
  return commit(false);
}

bool ProfileStore::commit(bool waitForLock) {
  lastCommit_ = std::chrono::steady_clock::now();
  if (!db_ || pending_.empty()) return true;
  sqlite3_busy_timeout(db_, waitForLock ? int(lockTimeout_.count()) : 0);
  // Periodic commits say once that they fail, not every few seconds while a lock lasts.
  auto failed = [&](const char* what) {
    writeError_ = plainError(db_);
    if (waitForLock || !commitsFailing_)
      log::error("profile '{}': {}: {}{}", file_, what, writeError_,
                 waitForLock ? "" : "; trying again later");
    commitsFailing_ = true;
    return false;
  };
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed("cannot start writing");
  sqlite3_stmt* up = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO profile (key, type, value) VALUES (?, ?, ?)", -1,
                     &up, nullptr);
  sqlite3_prepare_v2(db_, "DELETE FROM profile WHERE key = ?", -1, &del, nullptr);
  bool ok = up && del;
  for (auto& [key, value] : pending_) {
    if (!ok) break;
    sqlite3_stmt* st = value ? up : del;
    sqlite3_reset(st);
    // The strings outlive the step, so SQLite need not copy them.
    sqlite3_bind_text(st, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
    if (value) {
      if (auto i = std::get_if<int>(&*value)) {
        sqlite3_bind_int(st, 2, kInt);
        sqlite3_bind_int(st, 3, *i);
      } else if (auto f = std::get_if<float>(&*value)) {
        sqlite3_bind_int(st, 2, kFloat);
        sqlite3_bind_double(st, 3, double(*f));
      } else {
        auto& s = std::get<std::string>(*value);
        sqlite3_bind_int(st, 2, kText);
        sqlite3_bind_text(st, 3, s.c_str(), int(s.size()), SQLITE_STATIC);
      }
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(up);
  sqlite3_finalize(del);
  if (!ok) {
    failed("write failed");
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed("commit failed");
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (commitsFailing_) log::info("profile '{}': written again", file_);
  commitsFailing_ = false;
  writeError_.clear();
  pending_.clear();
  compactAt_ = 0;
  if (written_) written_();
  return true;
}

std::string ProfileStore::lossReport() const {
  if (lockedAtOpen_)
    return fmt::format(
        "the profile '{}' was locked by another program (another copy of the game?) when the "
        "game started: this session played without it, and its {} change(s) could not be saved "
        "and are lost",
        file_, pendingCount());
  if (pending_.empty()) return {};
  return fmt::format("{} change(s) to the profile '{}' could not be saved and are lost: {}",
                     pendingCount(), file_, writeError_.empty() ? "unknown error" : writeError_);
}

void ProfileStore::commitIfDue() {
  if (pending_.empty() || groupDepth_ > 0) return;
  auto age = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastCommit_).count();
  // Age counts from the last try: a change made 1.5 seconds after it waits about half a second
  // more, while one made after a long pause goes out on the next call.
  if (age >= kCommitInterval) tryCommit();
}

}  // namespace kostka
