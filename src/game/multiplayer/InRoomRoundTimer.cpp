/*
 * Keeps a repeating countdown that clients derive from one start time stored in the room's
 * properties. The master writes that time once its clock is usable, and each client, the master
 * included, takes it back from the properties before counting. Room callbacks drive the start,
 * while the per-frame refresh retries whatever was not ready yet.
 */
#include "game/multiplayer/InRoomRoundTimer.h"

#include <cmath>

#include "bridge/network.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/multiplayer/siec.h"

namespace kostka::game {
namespace {

// Below this the service clock is not synchronized yet.
constexpr double kZegarZsynchronizowany = double(0.0001f);

}  // namespace

void InRoomRoundTimer::started() {
  Network& net = Network::of(world());
  NetworkCallbacks cb;
  cb.joinedRoom = [this, &net] {
    if (net.client().isMasterClient()) {
      startRoutine("czekaj");
    } else {
      log::info("StartTime already set: {}",
                net.client().roomProperties().count(siec::kStart) ? "True" : "False");
    }
  };
  cb.roomPropertiesChanged = [this](const net::Table& zmienione) {
    if (zmienione.count(siec::kStart)) przeczytajStart();
  };
  cb.masterClientSwitched = [this, &net](const room::Player&) {
    // A start that is already stored is kept, so the countdown doesn't jump when the master
    // changes.
    if (net.client().roomProperties().count(siec::kStart)) return;
    log::info("The new master starts a new round, cause we didn't start yet.");
    StartRoundNow();
  };
  net.subscribe(*this, std::move(cb));
  // A room entered before this component started (the scene's own order) still starts.
  if (net.client().inRoom()) {
    if (net.client().isMasterClient() && !net.client().roomProperties().count(siec::kStart))
      startRoutine("czekaj");
    przeczytajStart();
  }
}

Routine InRoomRoundTimer::czekaj() {
  // The wait holds the start back until this component is enabled, even if the room was joined
  // earlier.
  co_await until([this] { return enabled(); });
  StartRoundNow();
}

void InRoomRoundTimer::StartRoundNow() {
  Network& net = Network::of(world());
  const double zegar = net.client().time();
  if (zegar < kZegarZsynchronizowany) {
    // Only notes the wish; odswiez() calls again on each refresh until the clock has passed the
    // threshold.
    startRoundWhenTimeIsSynced = true;
    return;
  }
  startRoundWhenTimeIsSynced = false;
  // StartTime is not set here: it changes only in przeczytajStart(), from the room's value.
  siec::ustawStart(net, zegar);
}

void InRoomRoundTimer::przeczytajStart() {
  const net::Table& t = Network::of(world()).client().roomProperties();
  auto it = t.find(siec::kStart);
  if (it == t.end()) return;
  // A value of another type is ignored and startZnany stays false, so reading is tried again.
  if (const double* st = it->second.as<double>()) {
    StartTime = *st;
    startZnany = true;
    policz();
  }
}

void InRoomRoundTimer::odswiez() {
  if (startRoundWhenTimeIsSynced) StartRoundNow();
  // A client that joined later reads the start from the room, not only from a change.
  if (!startZnany) przeczytajStart();
  policz();
}

void InRoomRoundTimer::policz() {
  const double okres = double(SecondsPerTurn);
  // A zero period would make fmod return NaN, so reamingTime is left unchanged.
  if (okres <= 0) return;
  const double zegar = Network::of(world()).client().time();
  // With a period of 5 and 12 seconds since the start, fmod gives 2 and 3 seconds remain. On an
  // exact multiple the result is the full 5, not 0.
  reamingTime = okres - std::fmod(zegar - StartTime, okres);
}

// Headless runs draw no overlay, so the clock also moves every frame.
void InRoomRoundTimer::frame(float) {
  odswiez();
}

void InRoomRoundTimer::overlay(Gui&) {
  odswiez();
}

KOSTKA_REGISTER(InRoomRoundTimer) {
  t.field("SecondsPerTurn", &InRoomRoundTimer::SecondsPerTurn);
  t.field("StartTime", &InRoomRoundTimer::StartTime);
  t.field("startRoundWhenTimeIsSynced", &InRoomRoundTimer::startRoundWhenTimeIsSynced);
  t.field("reamingTime", &InRoomRoundTimer::reamingTime);
  t.method("czekaj", &InRoomRoundTimer::czekaj);
  t.field("startZnany", &InRoomRoundTimer::startZnany);
}

}  // namespace kostka::game
