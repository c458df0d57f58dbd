#pragma once
// What makes `kostka server --directory redis://...` a node of a cluster: the room directory
// and the chat bridge on the cluster's Redis.
#include <cstdint>
#include <memory>
#include <string>

namespace kostka::room {
class RoomDirectory;
}
namespace kostka::chat {
class ChatBridge;
}

namespace kostka::app {

struct ClusterNode {
  std::shared_ptr<room::RoomDirectory> directory;  // null: the node could not join
  std::shared_ptr<chat::ChatBridge> chat;
};

// Joins the cluster whose directory is the Redis at `url`. `publicAddress` (HOST:PORT) is
// where players reach this node; by default the bind address and room port, which must then
// be a fixed port and an address other machines can reach.
ClusterNode joinCluster(const std::string& url, std::string nodeId, std::string publicAddress,
                        const std::string& bind, uint16_t roomPort, std::string* error);

}  // namespace kostka::app
