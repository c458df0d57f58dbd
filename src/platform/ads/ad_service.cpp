#include "platform/ads/ad_service.h"

#include "engine/reflection.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "engine/world_part.h"
#include "platform/ads/house_ads.h"

namespace kostka::ads {

const char* notificationMethod(Notification n) {
  switch (n) {
    case Notification::ConnectionReady:
      return "connectionReady";
    case Notification::ConnectionFailed:
      return "connectionFailed";
    case Notification::AdReceived:
      return "adReceived";
    case Notification::AdFailed:
      return "adFailed";
    case Notification::AdDisplayed:
      return "adDisplayed";
    case Notification::AdClicked:
      return "adClicked";
    case Notification::AdClosed:
      return "adClosed";
    case Notification::VideoPrepared:
      return "videoPrepared";
    case Notification::VideoStarted:
      return "videoStarted";
    case Notification::VideoFinished:
      return "videoFinished";
    case Notification::VideoPartlyPrepared:
      return "videoPartlyPrepared";
    case Notification::PrerollDisplayed:
      return "prerollDisplayed";
    case Notification::RewardedVideoPrepared:
      return "rewardedVideoPrepared";
    case Notification::RewardedVideoCompleted:
      return "rewardedVideoCompleted";
  }
  // Reached only by a value outside the enumeration, since every enumerator returns above.
  return "";
}

namespace {
struct ServiceSlot {
  std::unique_ptr<AdProvider> provider;
};
std::unique_ptr<AdProvider>& provider(World& world) {
  return worldPart<ServiceSlot>(world).provider;
}
}  // namespace

AdProvider& service(World& world) {
  auto& p = provider(world);
  if (!p) p = std::make_unique<HouseAdProvider>(world);
  return *p;
}

void installService(World& world, std::unique_ptr<AdProvider> p) {
  provider(world) = std::move(p);
}

bool deliver(World& world, const std::string& receiver, Notification n) {
  GameObject* o = world.findByName(receiver);
  if (!o) return false;
  const char* method = notificationMethod(n);
  for (const auto& c : o->components()) {
    // A method of that name with parameters is passed over, and the search goes on to the next
    // component.
    const MethodInfo* m = c->type().method(method);
    if (m && m->params.empty() && !c->isDestroyed()) {
      c->call(method);
      break;
    }
  }
  // True says only that the receiver exists, even if none of its components took the call.
  return true;
}

AppIds appIdsFromSettings() {
  AppIds ids;
  for (const char* platform : {"Android", "IOS"})
    ids[platform] = settings::get(std::string("ads.appId.") + platform, "");
  return ids;
}

}  // namespace kostka::ads
