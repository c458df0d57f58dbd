#pragma once
// The advertising controller: lives for the whole run once created, connects to the
// advertising service and shows a rewarded video every `timeToShowAds` seconds, preparing the
// next one after each completed viewing. The game grants nothing for watching.
#include <map>
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class showAds : public Component {
 public:
  bool wlaczReklamy = true;  // stored in "ADS"; advertisements run either way
  float timeToShowAds = 120;
  int polaczenie = 0;     // the service's connection handle
  int rewardedVideo = 0;  // the prepared rewarded video, 0 for none

  // Platform name to the identifier the service gave the game in `swiat`; from the settings.
  static std::map<std::string, std::string>& identyfikatory(World& swiat);

  void created() override;
  void started() override;

  void showAd();
  // The service's notifications.
  void connectionReady();
  void rewardedVideoCompleted();
  void rewardedVideoPrepared();

 private:
  bool duplikat_ = false;
};

}  // namespace kostka::game
