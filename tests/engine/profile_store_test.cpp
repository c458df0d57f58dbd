#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/profile_store.h"

using namespace kostka;

namespace {

// The process id and the test's name make the folder's name, so tests running side by side in
// several processes do not share a profile.
struct ProfileTest : ::testing::Test {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kostka_profile_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Uses dir, so it has to stay declared after it.
  std::filesystem::path file = dir / "profile.db";
  // Makes the folder alone; a test may put its own file there before a store opens it.
  ProfileTest() { std::filesystem::create_directories(dir); }
  // Stores that are locals of a test body are destroyed before the fixture, so they have let go of
  // the file by now.
  ~ProfileTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(ProfileTest, TypedValuesMissingKeysAndDelete) {
  ProfileStore p(file);
  ASSERT_TRUE(p.persistent());
  EXPECT_FALSE(p.has("monety"));
  EXPECT_EQ(p.getInt("monety"), 0);
  EXPECT_EQ(p.getInt("cLvl", 0), 0);
  EXPECT_EQ(p.getInt("cLvl", 7), 7);
  EXPECT_EQ(p.getFloat("x"), 0.0f);
  EXPECT_EQ(p.getString("nick"), "");
  p.setInt("monety", 1000);
  p.setFloat("x_szescianNr0", 2.5f);
  p.setString("nick", "ala");
  // A write is visible at once, before any flush.
  EXPECT_EQ(p.getInt("monety"), 1000);
  EXPECT_FLOAT_EQ(p.getFloat("x_szescianNr0"), 2.5f);
  EXPECT_EQ(p.getString("nick"), "ala");
  EXPECT_TRUE(p.has("nick"));
  p.remove("nick");
  EXPECT_FALSE(p.has("nick"));
  // A key written as another type is not an int: the fallback, as for a missing key.
  p.setFloat("f", 2.5f);
  EXPECT_EQ(p.getInt("f", 7), 7);
  EXPECT_EQ(p.getInt("f"), 0);
  // Keys are case-sensitive.
  EXPECT_FALSE(p.has("Monety"));
}

TEST(ProfilePrefix, AWalkVisitsExactlyTheKeysWithThePrefixInOrder) {
  ProfileStore p(":memory:");
  const std::string ff = "\xff";
  const std::vector<std::string> all = {"a",  "ab", "ab0", "ab" + ff, "ab" + ff + "1",
                                        "ac", "b",  ff,    ff + ff};
  for (const std::string& k : all) p.setInt(k, 1);
  struct Case {
    std::string prefix;
    std::vector<std::string> keys;
  } cases[] = {
      {"ab", {"ab", "ab0", "ab" + ff, "ab" + ff + "1"}},
      {"ab" + ff, {"ab" + ff, "ab" + ff + "1"}},
      {"a", {"a", "ab", "ab0", "ab" + ff, "ab" + ff + "1", "ac"}},
      {ff, {ff, ff + ff}},
      {"abc", {}},
      {"", all},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    p.visitPrefix(c.prefix, [&](const std::string& k, const auto&) { seen.push_back(k); });
    EXPECT_EQ(seen, c.keys) << c.prefix;
  }
}

TEST_F(ProfileTest, ValuesSurviveIntoAnotherProcess) {
  // The path was built before the fork, so parent and child use the same file although their
  // process ids differ.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      ProfileStore p(file);
      p.setInt("monety", 1234);
      p.setFloat("yObrot_szescianNr0", 270.0f);
      p.setString("wyborPostaci", "3");
      p.setInt("gone", 1);
      // Set and removed again before the store ends: the key must not turn up in the file.
      p.remove("gone");
    }  // an orderly exit commits
    // _exit runs no destructors and none of the test framework's own shutdown in the child, which
    // is why the store sits in a block of its own.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ProfileStore p(file);
  EXPECT_EQ(p.getInt("monety"), 1234);
  EXPECT_FLOAT_EQ(p.getFloat("yObrot_szescianNr0"), 270.0f);
  EXPECT_EQ(p.getString("wyborPostaci"), "3");
  EXPECT_FALSE(p.has("gone"));
}

TEST_F(ProfileTest, KilledInTheMiddleOfABurstKeepsEveryCommittedValue) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child only writes to the pipe and the parent only reads from it, so each closes the end
    // it does not use.
    close(fds[0]);
    ProfileStore p(file);
    for (int i = 0;; ++i) {
      p.setInt("k" + std::to_string(i), i);
      // A count is sent only after flush() has returned true, so each number the parent reads
      // stands for values already committed: at i = 499 it is 500.
      if (i % 500 == 499 && p.flush()) {
        int committed = i + 1;
        if (write(fds[1], &committed, sizeof committed) != sizeof committed) _exit(1);
      }
    }
  }
  // While the parent held this end open, the read loop after the kill would never see the end of
  // the pipe.
  close(fds[1]);
  // Let a few commits land, then kill the writer mid-burst.
  int committed = 0, n = 0;
  while (n < 5 && read(fds[0], &committed, sizeof committed) == sizeof committed) ++n;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Counts still in the pipe were committed before the kill too, so the last one is the one to
  // check against.
  int more;
  while (read(fds[0], &more, sizeof more) == sizeof more) committed = more;
  close(fds[0]);
  // Five reports at intervals of at least 500 writes give at least 2500; less means the child
  // stopped early.
  ASSERT_GE(committed, 2500);

  ProfileStore p(file);
  ASSERT_TRUE(p.persistent()) << p.openError();
  // Keys beyond the last count are not checked, as a commit may or may not have landed before its
  // report. The fallback of -1 tells a missing k0 from its real value of 0.
  for (int i = 0; i < committed; ++i) ASSERT_EQ(p.getInt("k" + std::to_string(i), -1), i) << i;
}

TEST_F(ProfileTest, ACommitBlockedByAnotherWriterKeepsItsChangesForTheNext) {
  ProfileStore p(file);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without a change having to be made first.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  p.setInt("monety", 40);
  EXPECT_FALSE(p.flush());  // waits out the busy timeout, then gives up
  // The failed flush leaves the change pending and readable, and the store still counts as
  // persistent, so the flush after the other side's COMMIT can write it.
  EXPECT_EQ(p.pendingCount(), 1u);
  EXPECT_EQ(p.getInt("monety"), 40);
  EXPECT_TRUE(p.persistent());
  EXPECT_TRUE(p.openError().empty()) << p.openError();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(p.flush());
  // A fresh store has no memory of the first one's changes, so the 40 must come from the file.
  EXPECT_EQ(ProfileStore(file).getInt("monety"), 40);
}

// Changes pile up while another program holds the file: a key written over and over, or
// written and deleted, is one change, and the commit writes the last of each.
TEST_F(ProfileTest, RepeatedChangesWhileLockedCountOnceAndTheLastWins) {
  ProfileStore(file).setInt("stary", 1);
  ProfileStore p(file);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  p.setLockTimeout(std::chrono::milliseconds(0));
  for (int k = 0; k < 3000; ++k) p.setInt("k" + std::to_string(k), k);
  // Far more writes than keys, as a value changed every frame through a long lock.
  for (int i = 0; i < 50000; ++i) {
    p.setInt("monety", i);
    p.setFloat("x", float(i % 7));
    if (i % 2)
      p.remove("usuniety");
    else
      p.setString("usuniety", "jest");
  }
  // Many deletes after them: the list is tidied while it still holds their repeats.
  for (int k = 0; k < 3000; ++k) p.remove("k" + std::to_string(k));
  p.remove("stary");
  p.setString("nowy", "a");
  p.remove("nowy");
  p.setString("nowy", "b");
  EXPECT_FALSE(p.tryCommit());
  EXPECT_EQ(p.pendingCount(), 3005u);  // a delete of a key never written to the file counts too
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(p.flush());
  EXPECT_EQ(p.pendingCount(), 0u);
  ProfileStore znow(file);
  EXPECT_EQ(znow.getInt("monety"), 49999);
  EXPECT_EQ(znow.getFloat("x"), float(49999 % 7));
  EXPECT_FALSE(znow.has("usuniety"));
  EXPECT_FALSE(znow.has("stary"));
  EXPECT_EQ(znow.getString("nowy"), "b");
  EXPECT_EQ(znow.keys(), (std::vector<std::string>{"monety", "nowy", "x"}));
}

// Locked by another program before the game starts: the game plays on in memory, and at the
// end says, as for a lock met during play, that what it did is lost (a flush that fails).
TEST_F(ProfileTest, AProfileLockedAtTheStartIsReportedAsLostAtTheEnd) {
  ProfileStore(file).setInt("monety", 40);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  {
    ProfileStore p(file);  // waits out the busy timeout
    EXPECT_FALSE(p.persistent());
    EXPECT_NE(p.openError().find("locked by another program"), std::string::npos) << p.openError();
    EXPECT_EQ(p.getInt("monety", -1), -1);
    EXPECT_FALSE(p.flush()) << "nothing changed, yet the session ran without the profile";
    p.setInt("monety", 5);
    EXPECT_FALSE(p.flush());
    const std::string report = p.lossReport();
    EXPECT_NE(report.find("locked by another program"), std::string::npos) << report;
    EXPECT_NE(report.find("1 change(s)"), std::string::npos) << report;
    EXPECT_NE(report.find(file.string()), std::string::npos) << report;
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(ProfileStore(file).getInt("monety"), 40) << "the player's own file is untouched";
}

TEST_F(ProfileTest, AFileThatIsNotADatabaseIsLeftAloneAndTheGameGoesOnInMemory) {
  { std::ofstream(file) << "this is not a database, and it is the player's own file\n"; }
  auto before = std::filesystem::file_size(file);
  ProfileStore p(file);
  EXPECT_FALSE(p.persistent());
  EXPECT_FALSE(p.openError().empty());
  p.setInt("monety", 5);
  EXPECT_EQ(p.getInt("monety"), 5);
  // flush() reports success in memory mode although nothing goes to disk; the unchanged file size
  // confirms that.
  EXPECT_TRUE(p.flush());
  EXPECT_EQ(std::filesystem::file_size(file), before);
}

TEST_F(ProfileTest, RowsWithoutAKeyAreSkippedAndLoggedOnce) {
  // Another program made the table without the primary key's NOT NULL.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other,
                   "CREATE TABLE profile (key TEXT PRIMARY KEY, type INTEGER, value);"
                   "INSERT INTO profile VALUES (NULL, 0, 5), ('monety', 0, 7), (NULL, 2, 'x')",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  log::takeRecent();
  ProfileStore p(file);
  EXPECT_TRUE(p.persistent()) << p.openError();
  EXPECT_EQ(p.keys(), std::vector<std::string>{"monety"});
  EXPECT_EQ(p.getInt("monety"), 7);
  // Adds 1 for each line with the message. Both rows without a key are counted in one line, so the
  // sum is 1 and not 2.
  int mentions = 0;
  for (auto& line : log::takeRecent()) mentions += line.find("2 row(s) without a key") != line.npos;
  EXPECT_EQ(mentions, 1);
}

TEST_F(ProfileTest, PeriodicCommitsDoNotWaitForAnotherProgramsLock) {
  ProfileStore p(file);
  // Were a periodic commit to wait for the lock, the test would hang here.
  p.setLockTimeout(std::chrono::hours(1));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  p.setInt("monety", 40);
  // Empties the log, so the size checked below counts only lines from the two failed commits.
  log::takeRecent();
  EXPECT_FALSE(p.tryCommit());
  EXPECT_FALSE(p.tryCommit());
  EXPECT_EQ(p.pendingCount(), 1u);
  EXPECT_NE(p.writeError().find("locked by another program"), std::string::npos) << p.writeError();
  EXPECT_EQ(log::takeRecent().size(), 1u) << "a failing spell is logged once";
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // With the lock gone the same pending change goes through, and success clears the write error.
  EXPECT_TRUE(p.tryCommit());
  EXPECT_TRUE(p.writeError().empty());
  EXPECT_EQ(ProfileStore(file).getInt("monety"), 40);
}

// Opens the profile as a user who may not write the file (root may write anything), writes a
// value and flushes; says "persistent flushed|value|openError|lossReport".
std::string openReadOnly(const std::filesystem::path& file, bool folderWritable) {
  namespace fs = std::filesystem;
  // The folder keeps its execute bits even when it is read-only, since without them the file in it
  // could not be reached at all.
  auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(file, readable);
  fs::permissions(file.parent_path(), folderWritable
                                          ? fs::perms::all
                                          : readable | fs::perms::owner_exec |
                                                fs::perms::group_exec | fs::perms::others_exec);
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Only the child gives up root; the parent keeps the rights it needs to restore the
    // permissions afterwards. Without root no switch is needed, as the mode bits already bind the
    // user.
    if (getuid() == 0 && setuid(65534) != 0) _exit(3);
    std::string said;
    {
      ProfileStore p(file);
      p.setInt("monety", 13);
      bool flushed = p.flush();
      // The two flags become digits, so "01|13|" means not persistent, flush succeeded, value 13.
      said = std::to_string(p.persistent()) + std::to_string(flushed) + "|" +
             std::to_string(p.getInt("monety")) + "|" + p.openError() + "|" + p.lossReport();
    }
    if (write(fds[1], said.data(), said.size()) != ssize_t(said.size())) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buf[512];
  // Reads to the end of the pipe before waiting for the child; the other way round, a text too
  // long for the pipe would leave both waiting.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Gives the owner access again, so that the next call and the fixture's cleanup can work in the
  // folder.
  fs::permissions(file.parent_path(), fs::perms::owner_all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed";
}

TEST_F(ProfileTest, AReadOnlyFileIsLeftAloneAndTheMessagesSayWhatReadOnlyMeans) {
  { ProfileStore(file).setInt("monety", 12); }
  // In a folder that can be written the file's values are read and the loss comes at exit.
  std::string said = openReadOnly(file, true);
  // The flush fails here because the change still counts as unsaved, though the store goes on
  // returning the new 13.
  EXPECT_EQ(said.substr(0, 6), "00|13|") << said;
  EXPECT_NE(said.find("1 change(s) to the profile '" + file.string() +
                      "' could not be saved and are lost: the file is read-only"),
            std::string::npos)
      << said;
  // SQLite's own wording must not reach the player; the store's message takes its place.
  EXPECT_EQ(said.find("readonly database"), std::string::npos) << said;
  // In a folder that cannot be written either (and without SQLite's side files, which need
  // it) the game plays on from memory and says why.
  for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(file.string() + side);
  said = openReadOnly(file, false);
  // Now the flush succeeds: the store works from memory and has nothing to write to the file.
  EXPECT_EQ(said.substr(0, 6), "01|13|") << said;
  EXPECT_NE(said.find("|the file is read-only: it, or the folder it is in, cannot be written|"),
            std::string::npos)
      << said;
  // Neither run changed the file: it holds the 12 from the start and not the 13.
  EXPECT_EQ(ProfileStore(file).getInt("monety"), 12);
}

}  // namespace
