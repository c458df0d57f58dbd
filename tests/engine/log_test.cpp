#include "engine/log.h"

#include <gtest/gtest.h>

using namespace kostka;

namespace {

// Games run in turn in one process each keep their own lines, and a text logged once by one
// is still logged the first time by another.
TEST(Log, EachKeeperHasItsOwnLinesAndOnceTexts) {
  log::setQuiet(true);
  log::takeRecent();
  log::Kept first, second;
  log::keepIn(&first);
  log::info("ala");
  log::once(log::Level::Warning, "no layer named 'X'");
  log::keepIn(&second);
  log::once(log::Level::Warning, "no layer named 'X'");
  log::once(log::Level::Warning, "no layer named 'X'");
  EXPECT_EQ(log::takeRecent(), std::vector<std::string>{"no layer named 'X'"});
  log::keepIn(&first);
  EXPECT_EQ(log::takeRecent(), (std::vector<std::string>{"ala", "no layer named 'X'"}));
  log::keepIn(nullptr);
  EXPECT_TRUE(log::takeRecent().empty()) << "the process's own lines saw none of theirs";
  log::setQuiet(false);
}

}  // namespace
