#pragma once
// The advertising service as the game sees it: open a connection, create a rewarded video,
// show it. Answers come later as notifications delivered to a receiver object by its name:
// the service calls the registered method of the notification's name (notificationMethod) on
// the first component of that object that has one; an object without it ignores the
// notification. Everything runs on the main thread, from inside the world's frame.
#include <map>
#include <memory>
#include <string>

namespace kostka {
class World;
}

namespace kostka::ads {

// Platform name ("Android", "IOS") to the application identifier the service assigned.
using AppIds = std::map<std::string, std::string>;

// 0 is no handle.
using ConnectionHandle = int;
using AdHandle = int;

enum class Notification {
  ConnectionReady,
  ConnectionFailed,
  AdReceived,
  AdFailed,
  AdDisplayed,
  AdClicked,
  AdClosed,
  VideoPrepared,
  VideoStarted,
  VideoFinished,
  VideoPartlyPrepared,
  PrerollDisplayed,
  RewardedVideoPrepared,
  RewardedVideoCompleted,
};
// "connectionReady", "rewardedVideoCompleted", ...
const char* notificationMethod(Notification n);

class AdProvider {
 public:
  virtual ~AdProvider() = default;
  // Starts connecting; connectionReady (or connectionFailed) follows.
  virtual ConnectionHandle openConnection(const AppIds& ids, const std::string& receiver) = 0;
  // A rewarded video that starts preparing at once; rewardedVideoPrepared follows.
  virtual AdHandle createRewardedVideo(ConnectionHandle connection) = 0;
  // Full screen, as soon as it is prepared; rewardedVideoCompleted after a whole viewing.
  virtual void showRewardedVideo(AdHandle ad) = 0;
};

// The provider of a world's game: the house ads unless one was installed.
AdProvider& service(World& world);
void installService(World& world, std::unique_ptr<AdProvider> provider);

// Delivers a notification to the object named `receiver` (see above). False when no live
// object has that name.
bool deliver(World& world, const std::string& receiver, Notification n);

// The application identifiers from the settings "ads.appId.Android" and "ads.appId.IOS".
AppIds appIdsFromSettings();

}  // namespace kostka::ads
