#include "platform/ads/house_ads.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "platform/ads/house_ad_clip.h"

namespace kostka::ads {

// Runs the provider once per frame, on an object kept across scene loads.
class HouseAdDriver : public Component {
 public:
  HouseAdProvider* provider = nullptr;
  void frame(float) override {
    if (provider) provider->update(world());
  }
};

KOSTKA_REGISTER(HouseAdDriver) {}

namespace {
float secondsSetting(const char* name, float fallback) {
  const std::string v = settings::get(name, "");
  if (v.empty()) return fallback;
  char* end = nullptr;
  float f = std::strtof(v.c_str(), &end);
  // Text without a number, trailing characters and negative values all fall back: "2s" stops at
  // the "s" and is refused. The negated comparison also rejects NaN, which a plain f < 0 would let
  // through.
  if (end == v.c_str() || *end != '\0' || !(f >= 0)) {
    log::once(log::Level::Warning,
              fmt::format("advertising: setting {} = '{}' is not a number of seconds", name, v));
    return fallback;
  }
  return f;
}
}  // namespace

HouseAdProvider::HouseAdProvider(World& world)
    : world_(world),
      connectSeconds_(secondsSetting("ads.house.connectSeconds", 2)),
      prepareSeconds_(secondsSetting("ads.house.prepareSeconds", 1)) {}

HouseAdProvider::~HouseAdProvider() {
  holdTime(world_, false);
  if (GameObject* d = driver_.get())
    if (auto* c = d->component<HouseAdDriver>()) c->provider = nullptr;
}

void HouseAdProvider::ensureDriver(World& world) {
  // Each request passes through here, so a driver that has been lost is created again by the next
  // one.
  if (driver_.get()) return;
  GameObject& d = world.create("HouseAds");
  d.add<HouseAdDriver>().provider = this;
  world.keepAcrossLoads(d);
  driver_ = &d;
}

HouseAdProvider::Connection* HouseAdProvider::connection(ConnectionHandle id) {
  for (Connection& c : connections_)
    if (c.id == id) return &c;
  return nullptr;
}

HouseAdProvider::Ad* HouseAdProvider::ad(AdHandle id) {
  for (Ad& a : ads_)
    if (a.id == id) return &a;
  return nullptr;
}

void HouseAdProvider::notify(ConnectionHandle id, Notification n) {
  // The receiver's name is copied into the queue, so delivery no longer needs the connection. An
  // unknown handle queues nothing.
  if (Connection* c = connection(id)) pending_.push_back({c->receiver, n});
}

ConnectionHandle HouseAdProvider::openConnection(const AppIds&, const std::string& receiver) {
  World& world = world_;
  ensureDriver(world);
  Connection c;
  c.id = nextHandle_++;
  c.receiver = receiver;
  c.readyAt = world.clock().time + connectSeconds_;
  connections_.push_back(c);
  if (world.resources().listFolder(kClipFolder).empty()) {
    connections_.back().failed = true;
    log::warning("advertising: no house clips in resources/{}; no advertisements", kClipFolder);
    notify(c.id, Notification::ConnectionFailed);
  }
  return c.id;
}

AdHandle HouseAdProvider::createRewardedVideo(ConnectionHandle id) {
  Connection* c = connection(id);
  if (!c) return 0;
  World& world = world_;
  ensureDriver(world);
  Ad a;
  a.id = nextHandle_++;
  a.connection = id;
  a.preparedAt = world.clock().time + prepareSeconds_;
  if (!c->ready) {
    notify(id, Notification::AdFailed);
    a.completed = true;  // never shows
  } else {
    const std::vector<std::string> clips = world.resources().listFolder(kClipFolder);
    if (!clips.empty()) a.clip = clips[nextClip_++ % clips.size()];
  }
  ads_.push_back(a);
  return a.id;
}

void HouseAdProvider::showRewardedVideo(AdHandle id) {
  Ad* a = ad(id);
  if (!a || a->completed) return;
  // One at a time: the same ad asked for again while it plays changes nothing.
  if (onScreen_ != 0) return;
  if (!a->prepared) {
    a->showWhenPrepared = true;
    return;
  }
  putOnScreen(world_, *a);
}

void HouseAdProvider::putOnScreen(World& world, Ad& a) {
  a.showWhenPrepared = false;
  GameObject* screen = world.instantiate(a.clip);
  HouseAdClip* clip = screen ? screen->component<HouseAdClip>() : nullptr;
  if (!clip) {
    if (screen) world.destroy(*screen);
    log::once(log::Level::Warning,
              fmt::format("advertising: house clip '{}' cannot be shown", a.clip));
    a.completed = true;
    notify(a.connection, Notification::AdFailed);
    return;
  }
  world.keepAcrossLoads(*screen);
  screen_ = screen;
  onScreen_ = a.id;
  holdTime(world, true);
  clip->onClosed = [this] { clipClosed(); };
  notify(a.connection, Notification::AdDisplayed);
  notify(a.connection, Notification::VideoStarted);
}

void HouseAdProvider::holdTime(World& world, bool hold) {
  if (hold == holding_) return;
  holding_ = hold;
  world.clock().timeHolds += hold ? 1 : -1;
}

void HouseAdProvider::clipClosed() {
  Ad* a = ad(onScreen_);
  onScreen_ = 0;
  holdTime(world_, false);
  if (GameObject* s = screen_.get()) world_.destroy(*s);
  screen_ = nullptr;
  if (!a) return;
  a->completed = true;
  notify(a->connection, Notification::AdClosed);
  notify(a->connection, Notification::RewardedVideoCompleted);
}

HouseAdClip* HouseAdProvider::clipOnScreen() const {
  GameObject* s = screen_.get();
  return s ? s->component<HouseAdClip>() : nullptr;
}

void HouseAdProvider::update(World& world) {
  const double now = world.clock().time;
  for (Connection& c : connections_)
    if (!c.ready && !c.failed && now + kTimeEpsilon >= c.readyAt) {
      c.ready = true;
      notify(c.id, Notification::ConnectionReady);
    }
  for (Ad& a : ads_) {
    if (a.prepared || a.completed || now + kTimeEpsilon < a.preparedAt) continue;
    a.prepared = true;
    notify(a.connection, Notification::RewardedVideoPrepared);
    if (a.showWhenPrepared && onScreen_ == 0) putOnScreen(world, a);
  }
  // A clip taken away by something else (a world cleared) ends its viewing unfinished.
  if (onScreen_ != 0 && !screen_.get()) {
    if (Ad* a = ad(onScreen_)) notify(a->connection, Notification::AdClosed);
    onScreen_ = 0;
    holdTime(world, false);
  }
  // Spent ads are forgotten; their handles stay unknown.
  std::erase_if(ads_, [&](const Ad& a) { return a.completed && a.id != onScreen_; });

  std::vector<Pending> due;
  due.swap(pending_);
  for (const Pending& p : due) deliver(world, p.receiver, p.notification);
}

}  // namespace kostka::ads
