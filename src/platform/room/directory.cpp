/*
 * Holds one process's rooms in a vector in claim order, behind one mutex that each method keeps
 * until it returns. A room enters hidden through claim(), gets its details from publish() and goes
 * with release().
 */
#include "platform/room/directory.h"

#include <algorithm>

namespace kostka::room {

bool LocalRoomDirectory::claim(const std::string& version, const std::string& name) {
  std::lock_guard lock(mutex_);
  // Search and insertion share one lock, so two callers cannot both get a name. The version counts
  // too: "arena" may exist once under "v1" and once under "v2".
  auto it = std::find_if(rooms_.begin(), rooms_.end(),
                         [&](auto& r) { return r.name == name && r.version == version; });
  if (it != rooms_.end()) return false;
  RoomListing r;
  r.version = version;
  r.name = name;
  r.visible = false;  // not listed until published
  rooms_.push_back(std::move(r));
  ++revision_;
  return true;
}

void LocalRoomDirectory::release(const std::string& version, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto n = std::erase_if(rooms_, [&](auto& r) { return r.name == name && r.version == version; });
  if (n) ++revision_;
}

void LocalRoomDirectory::publish(const RoomListing& listing) {
  std::lock_guard lock(mutex_);
  for (RoomListing& r : rooms_) {
    if (r.name != listing.name || r.version != listing.version) continue;
    if (r.players == listing.players && r.maxPlayers == listing.maxPlayers &&
        r.open == listing.open && r.visible == listing.visible &&
        r.properties == listing.properties && r.server == listing.server) {
      // Random joins need the new values, but the revision stays put.
      r.matchable = listing.matchable;
      return;
    }
    r = listing;
    ++revision_;
    return;
  }
}

std::vector<RoomListing> LocalRoomDirectory::list() const {
  std::lock_guard lock(mutex_);
  // A copy, usable after the lock is gone.
  return rooms_;
}

uint64_t LocalRoomDirectory::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

}  // namespace kostka::room
