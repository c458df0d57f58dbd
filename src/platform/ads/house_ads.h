#pragma once
// The advertising provider that ships with the game: house advertisements, short full-screen
// clips of the game's own (UI templates in the resource folder "reklamy", taken in turn).
// Connecting takes a moment (setting "ads.house.connectSeconds", 2 s), preparing a video too
// ("ads.house.prepareSeconds", 1 s). A clip on screen counts down and can be closed only at
// its end; closing it completes the rewarded video. While a clip is on screen the game's time
// stands still and nothing of the game draws over it. A folder without clips fails the
// connection with one log line and the game carries on without advertisements.
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "platform/ads/ad_service.h"

namespace kostka::ads {

class HouseAdClip;

class HouseAdProvider : public AdProvider {
 public:
  static constexpr const char* kClipFolder = "reklamy";

  explicit HouseAdProvider(World& world);
  ~HouseAdProvider() override;

  ConnectionHandle openConnection(const AppIds& ids, const std::string& receiver) override;
  AdHandle createRewardedVideo(ConnectionHandle connection) override;
  void showRewardedVideo(AdHandle ad) override;

  // Moves connections, preparations and the clip on screen on, and delivers what is due.
  // Its driver object calls it every frame.
  void update(World& world);
  // The clip on screen, or nullptr.
  HouseAdClip* clipOnScreen() const;

 private:
  struct Connection {
    ConnectionHandle id = 0;
    std::string receiver;
    double readyAt = 0;
    bool ready = false;
    bool failed = false;
  };
  struct Ad {
    AdHandle id = 0;
    ConnectionHandle connection = 0;
    std::string clip;
    double preparedAt = 0;
    bool prepared = false;
    bool showWhenPrepared = false;
    bool completed = false;
  };
  struct Pending {
    std::string receiver;
    Notification notification;
  };

  void ensureDriver(World& world);
  Connection* connection(ConnectionHandle id);
  Ad* ad(AdHandle id);
  void notify(ConnectionHandle connection, Notification n);
  void putOnScreen(World& world, Ad& a);
  void clipClosed();
  // A clip on screen holds the game's time still (enemies do not shoot the player meanwhile).
  void holdTime(World& world, bool hold);

  World& world_;
  float connectSeconds_;
  float prepareSeconds_;
  std::vector<Connection> connections_;
  std::vector<Ad> ads_;
  std::vector<Pending> pending_;
  int nextHandle_ = 1;
  size_t nextClip_ = 0;
  Ref<GameObject> driver_;
  Ref<GameObject> screen_;
  AdHandle onScreen_ = 0;
  bool holding_ = false;
};

}  // namespace kostka::ads
