/*
 * Turns the cluster options of the command line into a joined node: the Redis URL is parsed, the
 * address players use is settled, the directory is created, and only if that worked is the chat
 * bridge made, under the same node id.
 */
#include "app/cluster_node.h"

#include <fmt/format.h>

#include "platform/cluster/redis_chat_bridge.h"
#include "platform/cluster/redis_directory.h"

namespace kostka::app {

ClusterNode joinCluster(const std::string& url, std::string nodeId, std::string publicAddress,
                        const std::string& bind, uint16_t roomPort, std::string* error) {
  ClusterNode node;
  cluster::RedisDirectoryOptions o;
  if (!cluster::parseRedisUrl(url, o.redis, error)) return node;
  if (publicAddress.empty()) {
    // Neither a wildcard address nor port 0 tells another machine where to connect, so no default
    // can be built from them.
    if (roomPort == 0 || bind == "0.0.0.0" || bind == "::") {
      if (error)
        *error =
            "a cluster node needs --public-address HOST:PORT when it listens on any "
            "address or on a port chosen at start";
      return node;
    }
    publicAddress = fmt::format("{}:{}", bind, roomPort);
  }
  o.address = publicAddress;
  o.nodeId = nodeId.empty() ? publicAddress : nodeId;
  node.directory = cluster::RedisRoomDirectory::create(o, error);
  if (node.directory) node.chat = std::make_shared<cluster::RedisChatBridge>(o.redis, o.nodeId);
  return node;
}

}  // namespace kostka::app
