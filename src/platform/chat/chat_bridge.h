#pragma once
// What carries a channel's messages between chat servers that serve one service (the nodes of
// a cluster). A server hands the bridge what its users publish and, once per pass, delivers
// what the bridge brought from the other servers as if it had been published here.
#include <string>
#include <vector>

namespace kostka::chat {

struct BridgedMessage {
  std::string space;    // the application space (id and version) the channel belongs to
  std::string channel;  // cleaned channel name
  std::string sender;   // cleaned user name
  std::string text;     // cleaned text
};

class ChatBridge {
 public:
  virtual ~ChatBridge() = default;
  // A message a user of this server published (called on the server's thread).
  virtual void published(const BridgedMessage& m) = 0;
  // Messages published on other servers since the last call, oldest first.
  virtual std::vector<BridgedMessage> take() = 0;
};

}  // namespace kostka::chat
