/*
 * Carries chat messages between nodes over one Redis channel, using two threads and two queues
 * guarded by mutex_. published() encodes a message into outgoing_, which writerLoop() sends in
 * batches. readerLoop() decodes what other nodes sent into incoming_, and the owner collects it
 * with take(). Each thread has its own connection, because a subscribed one is given over to
 * receiving.
 */
#include "platform/cluster/redis_chat_bridge.h"

#include <chrono>

#include "engine/log.h"
#include "platform/net/codec.h"

namespace kostka::cluster {
namespace {

// Outgoing messages kept while Redis is away; older ones go first when it stays away.
constexpr size_t kMaxQueued = 10000;

}  // namespace

RedisChatBridge::RedisChatBridge(RedisAddress redis, std::string nodeId, std::string prefix)
    : redis_(std::move(redis)), nodeId_(std::move(nodeId)), channel_(prefix + ":chat") {
  writer_ = std::thread([this] { writerLoop(); });
  readerThread_ = std::thread([this] { readerLoop(); });
}

RedisChatBridge::~RedisChatBridge() {
  {
    // Set under the mutex, so a thread that has just tested stop_ and is about to sleep cannot
    // miss the wake-up. The reader may be blocked on the network instead, which is what
    // interrupt() is for.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  reader_.interrupt();
  writer_.join();
  readerThread_.join();
}

void RedisChatBridge::published(const chat::BridgedMessage& m) {
  // readerLoop() relies on this order and on exactly five strings.
  auto bytes = net::encode(net::Value(net::Array{nodeId_, m.space, m.channel, m.sender, m.text}));
  {
    std::lock_guard lock(mutex_);
    if (outgoing_.size() >= kMaxQueued) outgoing_.pop_front();
    outgoing_.emplace_back(bytes.begin(), bytes.end());
  }
  wake_.notify_all();
}

std::vector<chat::BridgedMessage> RedisChatBridge::take() {
  std::lock_guard lock(mutex_);
  std::vector<chat::BridgedMessage> out;
  // The swap empties incoming_, so a message is handed out once.
  out.swap(incoming_);
  return out;
}

bool RedisChatBridge::listening() const {
  std::lock_guard lock(mutex_);
  return listening_;
}

void RedisChatBridge::writerLoop() {
  RedisLink link;
  bool lostLogged = false;
  for (;;) {
    std::vector<std::vector<std::string>> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !outgoing_.empty(); });
      if (stop_) return;
      // The batch is moved out under the lock and sent without it, so published() never waits for
      // the network.
      for (std::string& m : outgoing_) batch.push_back({"PUBLISH", channel_, std::move(m)});
      outgoing_.clear();
    }
    if (!link.connected() && !link.connect(redis_, std::chrono::milliseconds(500))) {
      if (!lostLogged)
        log::warning("chat bridge: Redis at {} is unreachable; chat stays on this node",
                     redis_.text());
      lostLogged = true;
      std::unique_lock lock(mutex_);
      // New messages also notify wake_, but only stop_ ends this pause early.
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; });
      continue;  // what was queued then is dropped: a chat line is not worth replaying late
    }
    lostLogged = false;
    link.pipeline(batch);
  }
}

void RedisChatBridge::readerLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    if (!reader_.connected()) {
      if (!reader_.connect(redis_, std::chrono::milliseconds(500)) ||
          !reader_.command({"SUBSCRIBE", channel_}).ok()) {
        reader_.close();
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; });
        continue;
      }
      std::lock_guard lock(mutex_);
      listening_ = true;
      // Look at stop_ again now that the connection can be interrupted (see the directory).
      continue;
    }
    RedisReply m = reader_.next();
    if (m.failed()) {
      reader_.close();
      std::lock_guard lock(mutex_);
      listening_ = false;
      continue;
    }
    if (m.kind != RedisReply::Kind::Array || m.elements.size() != 3 ||
        m.elements[0].text != "message")
      continue;
    const std::string& bytes = m.elements[2].text;
    net::Value v;
    if (!net::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), v)) continue;
    const net::Array* a = v.as<net::Array>();
    if (!a || a->size() != 5) continue;
    const std::string* f[5];
    bool ok = true;
    // as() gives null for an element that is not a string. The loop stops filling f at the first
    // one, so ok has to be tested before f is read.
    for (int i = 0; i < 5; ++i) ok = ok && (f[i] = (*a)[i].as<std::string>());
    if (!ok || *f[0] == nodeId_) continue;  // our own, delivered here already
    std::lock_guard lock(mutex_);
    incoming_.push_back({*f[1], *f[2], *f[3], *f[4]});
  }
}

}  // namespace kostka::cluster
