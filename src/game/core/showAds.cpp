/*
 * Keeps one advertising controller per world and drives it by a timer and the service's
 * notifications. created claims the world's slot or marks itself a duplicate, and started opens
 * the connection and the repeating showAd. A video is prepared once the connection is ready and
 * again after each completed viewing, with its handle passed along in rewardedVideo.
 */
#include "game/core/showAds.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/core/profil.h"
#include "game/core/stanSwiata.h"
#include "platform/ads/ad_service.h"

namespace kostka::game {

std::map<std::string, std::string>& showAds::identyfikatory(World& swiat) {
  return stanSwiata<showAds, std::map<std::string, std::string>>(swiat);
}

namespace {
// The controller that runs in `swiat`; the menu brings another each time it loads.
Ref<showAds>& dzialajacy(World& swiat) {
  return stanSwiata<showAds, Ref<showAds>>(swiat);
}
}  // namespace

void showAds::created() {
  if (showAds* d = dzialajacy(world()).get(); d && d != this) {
    // Remembered as well as destroyed, so that started, if it still runs on this object, opens no
    // second connection and starts no second timer.
    duplikat_ = true;
    world().destroy(gameObject());
    return;
  }
  dzialajacy(world()) = this;
  // The menu's later copies find this one in the slot only because its object outlives scene
  // loads.
  world().keepAcrossLoads(gameObject());
}

void showAds::started() {
  if (duplikat_) return;
  identyfikatory(world()) = ads::appIdsFromSettings();
  polaczenie = ads::service(world()).openConnection(identyfikatory(world()), gameObject().name);
  world().profile().setInt(profil::kAds, wlaczReklamy ? 1 : 0);
  scheduleRepeating("showAd", timeToShowAds, timeToShowAds);
}

void showAds::showAd() {
  // The handle is 0 until connectionReady has run, so a timer tick before that shows nothing and
  // the next tick tries again.
  if (rewardedVideo != 0) ads::service(world()).showRewardedVideo(rewardedVideo);
}

void showAds::connectionReady() {
  rewardedVideo = ads::service(world()).createRewardedVideo(polaczenie);
}

void showAds::rewardedVideoCompleted() {
  // Replaces the handle of the video just watched, so the next tick has a new one to show.
  rewardedVideo = ads::service(world()).createRewardedVideo(polaczenie);
}

void showAds::rewardedVideoPrepared() {}

KOSTKA_REGISTER(showAds) {
  t.field("wlaczReklamy", &showAds::wlaczReklamy);
  t.field("timeToShowAds", &showAds::timeToShowAds);
  t.field("polaczenie", &showAds::polaczenie);
  t.field("rewardedVideo", &showAds::rewardedVideo);
  t.method("showAd", &showAds::showAd);
  t.method("connectionReady", &showAds::connectionReady);
  t.method("rewardedVideoCompleted", &showAds::rewardedVideoCompleted);
  t.method("rewardedVideoPrepared", &showAds::rewardedVideoPrepared);
}

}  // namespace kostka::game
