#pragma once
// The lobby's room directory: which room names are taken and what the lobby lists. A server
// keeps its own rooms; the directory is only the shared listing, so that a later deployment
// can back it with a store shared by many server processes (names unique across all of them,
// one lobby list) without touching the room logic.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/value.h"

namespace kostka::room {

struct RoomListing {
  std::string version;  // the game version of its players: rooms of two versions never meet
  std::string name;
  int32_t players = 0;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  net::Table properties;  // the lobby-listed properties only
  net::Table matchable;   // all of them, for random joins (a change alone is no list change)
  int32_t worker = 0;     // which worker of this server holds it (its own rooms only)
  // Which server holds the room (empty: this one).
  std::string server;
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // Reserves a name among the rooms of a game version; false when a room of that name and
  // version exists anywhere.
  virtual bool claim(const std::string& version, const std::string& name) = 0;
  // Frees a name and drops its listing.
  virtual void release(const std::string& version, const std::string& name) = 0;
  // Sets the listing of a claimed name (of the listing's version).
  virtual void publish(const RoomListing& listing) = 0;
  // Every listed room, oldest first.
  virtual std::vector<RoomListing> list() const = 0;
  // Changes whenever the list does (so the lobby is told only about real changes).
  virtual uint64_t revision() const = 0;

  // Shared directories only (a directory of one server keeps these defaults):
  // why no room can be claimed now (the shared store is unreachable); empty when it can;
  virtual std::string unavailable() const { return {}; }
  // where players reach the server a listing names (HOST:PORT);
  virtual std::string addressOf(const std::string& /*server*/) const { return {}; }
  // which server should host a new room: empty for this one;
  virtual std::string placeNewRoom() { return {}; }
  // a player redirected to a server (for a room there, when named): it counts there, and in
  // that room's listing, until that server lists it.
  virtual void sending(const std::string& /*server*/, const std::string& /*version*/,
                       const std::string& /*room*/) {}
};

// The directory of one server process.
class LocalRoomDirectory : public RoomDirectory {
 public:
  bool claim(const std::string& version, const std::string& name) override;
  void release(const std::string& version, const std::string& name) override;
  void publish(const RoomListing& listing) override;
  std::vector<RoomListing> list() const override;
  uint64_t revision() const override;

 private:
  mutable std::mutex mutex_;
  std::vector<RoomListing> rooms_;  // claim order
  uint64_t revision_ = 0;
};

}  // namespace kostka::room
