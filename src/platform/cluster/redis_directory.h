#pragma once
// The room directory of a node of a cluster: room names claimed atomically in Redis, every
// node's listings kept current by Redis pub/sub, and the live nodes known by their heartbeats.
//
//   KEY  kostka:node:ID    [address, players, rooms]                    expires after `ttl`
//   KEY  kostka:room:NAME  [node, players, max, open, visible, props]   expires after `ttl`
//   CHAN kostka:lobby      ["room", NAME, record] | ["gone", NAME]
//
// A node refreshes its own keys every `heartbeat`, so when it dies its rooms vanish from every
// lobby within `ttl` (the other nodes notice its node key is gone). A node that loses Redis
// keeps its running rooms, refuses to claim new names (unavailable() says why), logs once, and
// registers itself and its rooms again when Redis is back.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cluster/redis_link.h"
#include "platform/room/directory.h"

namespace kostka::cluster {

struct NodeInfo {
  std::string id;
  std::string address;  // HOST:PORT where players reach its room service
  int32_t players = 0;
  int32_t rooms = 0;
};

struct RedisDirectoryOptions {
  RedisAddress redis;
  std::string nodeId;   // unique within the cluster
  std::string address;  // HOST:PORT players reach this node at
  double heartbeat = 1.0;
  double ttl = 5.0;
  std::string prefix = "kostka";
};

class RedisRoomDirectory : public room::RoomDirectory {
 public:
  // Connects and registers the node; nullptr (and why) when Redis cannot be reached.
  static std::shared_ptr<RedisRoomDirectory> create(const RedisDirectoryOptions& options,
                                                    std::string* error = nullptr);
  ~RedisRoomDirectory() override;

  bool claim(const std::string& version, const std::string& name) override;
  void release(const std::string& version, const std::string& name) override;
  void publish(const room::RoomListing& listing) override;
  std::vector<room::RoomListing> list() const override;
  uint64_t revision() const override;
  std::string unavailable() const override;
  std::string addressOf(const std::string& server) const override;
  std::string placeNewRoom() override;
  void sending(const std::string& server, const std::string& version,
               const std::string& room) override;

  std::vector<NodeInfo> nodes() const;  // the live nodes, this one included, by id
  const std::string& nodeId() const { return options_.nodeId; }
  // Stops the node's threads without removing its keys, as a crash would (for tests).
  void abandon();

 private:
  explicit RedisRoomDirectory(RedisDirectoryOptions options);
  struct Remote {
    room::RoomListing listing;
    uint64_t order = 0;
  };
  struct Pending {
    bool gone = false;
    room::RoomListing listing;
  };

  void keeperLoop();
  void subscriberLoop();
  bool registerAll(RedisLink& link);
  bool heartbeat(RedisLink& link);
  bool refreshNodes(RedisLink& link);
  bool resyncRooms(RedisLink& link);
  bool flush(RedisLink& link);
  void applyMessage(const std::string& payload);
  void setRemote(const std::string& name, room::RoomListing l);  // mutex_ held
  void dropRemote(const std::string& name);                      // mutex_ held
  void lost(const std::string& why);
  void regained();
  std::string key(const char* kind, const std::string& name) const;
  std::vector<std::string> scanKeys(RedisLink& link, const std::string& pattern, bool& ok);

  RedisDirectoryOptions options_;
  mutable std::mutex mutex_;
  std::vector<room::RoomListing> own_;  // claim order
  std::map<std::string, Remote> remote_;
  mutable std::map<std::string, NodeInfo> nodes_;
  // Players redirected to a node and not yet in its listings (forgotten at each heartbeat).
  std::map<std::string, int32_t> onTheWay_;
  // The same by room (its wire name), listed with its players.
  std::map<std::string, int32_t> onTheWayToRoom_;
  std::deque<Pending> pending_;
  uint64_t revision_ = 0;
  uint64_t order_ = 0;
  std::string down_;  // why Redis is unreachable; empty while it is reachable

  mutable std::mutex claimMutex_;
  mutable RedisLink claimLink_;
  double claimRetryAt_ = 0;

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  RedisLink subscriber_;
  std::thread keeper_;
  std::thread listener_;
};

}  // namespace kostka::cluster
