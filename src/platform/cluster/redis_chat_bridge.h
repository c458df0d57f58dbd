#pragma once
// Chat channels shared by the chat servers of every node: what a user publishes on one node
// goes out on the Redis channel "kostka:chat" and every other node delivers it to its own
// subscribers and history. Writes leave from a thread of their own, so a slow or lost Redis
// never stalls the chat server; while Redis is lost, each node's chat goes on locally.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/chat_bridge.h"
#include "platform/cluster/redis_link.h"

namespace kostka::cluster {

class RedisChatBridge : public chat::ChatBridge {
 public:
  RedisChatBridge(RedisAddress redis, std::string nodeId, std::string prefix = "kostka");
  ~RedisChatBridge() override;

  void published(const chat::BridgedMessage& m) override;
  std::vector<chat::BridgedMessage> take() override;
  // True once the subscription is in place (messages published after it arrive).
  bool listening() const;

 private:
  void writerLoop();
  void readerLoop();

  RedisAddress redis_;
  std::string nodeId_, channel_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> outgoing_;
  std::vector<chat::BridgedMessage> incoming_;
  bool stop_ = false;
  bool listening_ = false;
  RedisLink reader_;
  std::thread writer_, readerThread_;
};

}  // namespace kostka::cluster
