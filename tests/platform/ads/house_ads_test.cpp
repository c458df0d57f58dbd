/*
 * Drives the ad provider with simulated time: a fixture steps a world at 60 frames a second, and a
 * component on the object "Odbiorca" logs the notifications sent to it. Tests open a connection by
 * that object's name, step past the connection delay, then request a video and step past its
 * preparation. The log is static, shared by receivers in different worlds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "platform/ads/ad_service.h"
#include "platform/ads/house_ad_clip.h"
#include "platform/ads/house_ads.h"

using namespace kostka;

namespace {

// Records the notifications it is given, by name.
class AdReceiver : public Component {
 public:
  static inline std::vector<std::string> seen;
  void connectionReady() { seen.push_back("connectionReady"); }
  void connectionFailed() { seen.push_back("connectionFailed"); }
  void rewardedVideoPrepared() { seen.push_back("rewardedVideoPrepared"); }
};

KOSTKA_REGISTER(AdReceiver) {
  t.method("connectionReady", &AdReceiver::connectionReady);
  t.method("connectionFailed", &AdReceiver::connectionFailed);
  t.method("rewardedVideoPrepared", &AdReceiver::rewardedVideoPrepared);
}

struct HouseAds : ::testing::Test {
  World world;
  HouseAds() {
    // The list outlives a test's world, so entries from an earlier test would otherwise fail the
    // exact comparisons.
    AdReceiver::seen.clear();
    world.create("Odbiorca").add<AdReceiver>();
  }
  void run(float seconds) {
    // Adding a half rounds to the nearest frame: 1.9 s gives 114 steps, even if the float product
    // falls just below.
    for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) world.step(1.0f / 60);
  }
};

TEST_F(HouseAds, ConnectsAfterADelayAndPreparesAVideo) {
  ads::HouseAdProvider provider(world);
  ads::ConnectionHandle c = provider.openConnection({}, "Odbiorca");
  EXPECT_NE(c, 0);
  run(1.9f);
  EXPECT_TRUE(AdReceiver::seen.empty());
  // 12 more frames make 126, so the connection must complete between 1.9 and 2.1 s.
  run(0.2f);
  EXPECT_EQ(AdReceiver::seen, std::vector<std::string>{"connectionReady"});
  ads::AdHandle ad = provider.createRewardedVideo(c);
  provider.showRewardedVideo(ad);  // waits for the preparation
  EXPECT_EQ(provider.clipOnScreen(), nullptr);
  run(1.1f);
  EXPECT_EQ(AdReceiver::seen.back(), "rewardedVideoPrepared");
  ASSERT_NE(provider.clipOnScreen(), nullptr);
  // Closing before the end does nothing.
  provider.clipOnScreen()->close();
  // Six frames give a wrongly accepted close time to take effect.
  run(0.1f);
  EXPECT_NE(provider.clipOnScreen(), nullptr);
}

TEST_F(HouseAds, WithoutClipsTheConnectionFailsWithOneLogLine) {
  const auto empty = std::filesystem::temp_directory_path() / "kostka_no_ads";
  std::filesystem::create_directories(empty / "resources");
  world.resources().setRoot(empty);
  // Drains earlier log lines so that the count below covers this connection alone.
  log::takeRecent();
  ads::HouseAdProvider provider(world);
  ads::ConnectionHandle c = provider.openConnection({}, "Odbiorca");
  run(3);
  EXPECT_EQ(AdReceiver::seen, std::vector<std::string>{"connectionFailed"});
  EXPECT_EQ(log::takeRecent().size(), 1u);
  // Asking for videos on it shows nothing and breaks nothing.
  provider.showRewardedVideo(provider.createRewardedVideo(c));
  run(2);
  EXPECT_EQ(provider.clipOnScreen(), nullptr);
}

}  // namespace

namespace {

// Two games in one process: each world has its own provider, and a clip on one screen holds
// only that world's time.
TEST_F(HouseAds, EachWorldHasItsOwnService) {
  World other;
  other.create("Odbiorca").add<AdReceiver>();
  EXPECT_NE(&ads::service(world), &ads::service(other));
  ads::AdProvider& mine = ads::service(world);
  ads::ConnectionHandle c = mine.openConnection({}, "Odbiorca");
  // 150 frames are 2.5 s, past the connection delay; a notification leaking into the other world
  // would add a second entry to the shared list.
  for (int i = 0; i < 150; ++i) {
    world.step(1.0f / 60);
    other.step(1.0f / 60);
  }
  EXPECT_EQ(AdReceiver::seen, std::vector<std::string>{"connectionReady"})
      << "the notification reaches the receiver of its own world once";
  mine.showRewardedVideo(mine.createRewardedVideo(c));
  run(1.1f);
  EXPECT_GT(world.clock().timeHolds, 0);
  EXPECT_EQ(other.clock().timeHolds, 0);
}

}  // namespace
