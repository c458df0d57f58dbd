/*
 * Keeps the client's own record of the room's objects and sends what the game does with them.
 * viewStore_ holds the views by number and viewOrder_ the same numbers in the order they were
 * added, so addView and removeView change both together. Creating, destroying and handing over an
 * object update that record and send a reliable message. Calls that this client must run itself
 * are queued in localCalls_, while streams go out on the unreliable channel.
 */
#include "platform/room/client.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"
#include "platform/room/client_internal.h"
#include "platform/room/messages.h"
#include "platform/room/server.h"

namespace kostka::room {

// ---- objects

int32_t RoomClient::nextViewNumber() {
  // Each player number has its own block of view numbers. If kViewsPerPlayer were 1000, player 2
  // would start from 2000, and the step after 999 gives 999 % 999 + 1 = 1, so it never yields 0.
  // The search resumes where the last one stopped rather than at the lowest free number; 0 comes
  // back when every number tried is taken.
  const int32_t base = localNumber_ * kViewsPerPlayer;
  for (int32_t i = 0; i < kViewsPerPlayer - 1; ++i) {
    const int32_t k = nextView_;
    nextView_ = nextView_ % (kViewsPerPlayer - 1) + 1;
    if (!viewStore_.count(base + k)) return base + k;
  }
  return 0;
}

// The number must be new to the store, or viewOrder_ would hold it twice.
void RoomClient::addView(View v) {
  const int32_t n = v.number;
  viewStore_[n] = std::move(v);
  viewOrder_.push_back(n);
}

void RoomClient::removeView(int32_t view) {
  viewStore_.erase(view);
  std::erase(viewOrder_, view);
}

int32_t RoomClient::create(const std::string& templateName, Vec3 position, Quat rotation,
                           uint8_t group, const Array& data, OwnershipMode mode, bool roomOwned) {
  if (!requireRoom("createObject")) return 0;
  const int32_t number = nextViewNumber();
  if (number == 0) {
    log::error("room client: no free view number left for player {}", localNumber_);
    return 0;
  }
  View v;
  v.number = number;
  v.templateName = templateName;
  v.position = position;
  v.rotation = rotation;
  v.group = group;
  v.data = data;
  // Owner 0 stands for the room; the view number still comes from the local player's block.
  v.owner = roomOwned ? 0 : localNumber_;
  v.creator = v.owner;
  v.mode = mode;
  // The view is stored only after the send succeeds, so a refused message leaves no object that
  // this client alone knows about.
  if (!sendReliable(msg::CreateObject{number, templateName, position, rotation, group, data,
                                      roomOwned, uint8_t(mode)}))
    return 0;
  addView(std::move(v));
  return number;
}

int32_t RoomClient::createObject(const std::string& templateName, Vec3 position, Quat rotation,
                                 uint8_t group, const Array& data, OwnershipMode mode) {
  return create(templateName, position, rotation, group, data, mode, false);
}

int32_t RoomClient::createRoomObject(const std::string& templateName, Vec3 position, Quat rotation,
                                     uint8_t group, const Array& data, OwnershipMode mode) {
  return create(templateName, position, rotation, group, data, mode, true);
}

bool RoomClient::destroyObject(int32_t view) {
  if (!requireRoom("destroyObject") || !isMine(view)) return false;
  removeView(view);
  return sendReliable(msg::DestroyObject{view});
}

const View* RoomClient::findView(int32_t view) const {
  auto it = viewStore_.find(view);
  return it == viewStore_.end() ? nullptr : &it->second;
}

// A view owned by the room (owner 0) counts as the master client's, so the answer can change with
// master_ while the view stays the same.
bool RoomClient::isMine(int32_t view) const {
  const View* v = findView(view);
  if (!v || !inRoom()) return false;
  return v->owner == localNumber_ || (v->owner == 0 && master_ == localNumber_);
}

int32_t RoomClient::ownerOf(int32_t view) const {
  const View* v = findView(view);
  return v ? v->owner : 0;
}

bool RoomClient::transferOwnership(int32_t view, int32_t playerNumber) {
  if (!requireRoom("transferOwnership")) return false;
  auto it = viewStore_.find(view);
  if (it == viewStore_.end()) return false;
  if (playerNumber != 0 && !findPlayer(playerNumber)) return false;
  // Takeover lets a player take a view for itself, not give it to others: player 3 may move player
  // 5's view to 3, but not to 4. Both tests must run before the owner is overwritten, since isMine
  // reads it.
  const bool takeover = it->second.mode == OwnershipMode::Takeover && playerNumber == localNumber_;
  if (!isMine(view) && !takeover) return false;
  it->second.owner = playerNumber;
  return sendReliable(msg::TransferOwnership{view, playerNumber});
}

bool RoomClient::requestOwnership(int32_t view) {
  if (!requireRoom("requestOwnership") || !findView(view) || isMine(view)) return false;
  return sendReliable(msg::RequestOwnership{view});
}

// ---- calls and streams

bool RoomClient::call(int32_t view, const std::string& method, CallTarget target,
                      const Array& args) {
  // CallTarget::Player is refused because this message carries player number 0; callPlayer fills
  // in the number.
  if (!requireRoom("call") || !findView(view) || target == CallTarget::Player) return false;
  const bool local = target == CallTarget::All || target == CallTarget::AllBuffered ||
                     (target == CallTarget::MasterClient && isMasterClient());
  // The local run is queued with the current time() rather than made here. For MasterClient on the
  // master itself the queue is all that is needed, so nothing is sent.
  if (local) localCalls_.push_back({view, method, args, time()});
  if (target == CallTarget::MasterClient && isMasterClient()) return true;
  return sendReliable(msg::Call{view, method, uint8_t(target), 0, args});
}

bool RoomClient::callPlayer(int32_t view, const std::string& method, int32_t playerNumber,
                            const Array& args) {
  if (!requireRoom("callPlayer") || !findView(view) || !findPlayer(playerNumber)) return false;
  if (playerNumber == localNumber_) {
    localCalls_.push_back({view, method, args, time()});
    return true;
  }
  return sendReliable(msg::Call{view, method, uint8_t(CallTarget::Player), playerNumber, args});
}

bool RoomClient::sendStream(int32_t view, const Array& values) {
  // Uses inRoom instead of requireRoom, so a stream outside a room is dropped without a warning.
  if (!inRoom() || !isMine(view)) return false;
  const std::vector<uint8_t> bytes = wire::encode(msg::Stream{view, values});
  // Streams bypass sendReliable, so the size limit and the sent_ count are handled here.
  if (bytes.size() > Limits::kMaxStreamBytes) {
    log::error("room client: a stream of {} bytes is refused (at most {})", bytes.size(),
               Limits::kMaxStreamBytes);
    return false;
  }
  if (!host_->send(peer_, net::Channel::Unreliable, bytes)) return false;
  ++sent_;
  return true;
}

}  // namespace kostka::room
