#pragma once
// One connection to a Redis server, and the parts of its protocol the cluster uses: commands
// with binary-safe arguments, and the messages of a subscription. A link is used by one
// thread at a time; it never throws and reports a lost connection as a failed reply, after
// which connect() may be tried again.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kostka::cluster {

struct RedisAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  int database = 0;
  std::string text() const;  // redis://host:port/db
};

// Reads "redis://HOST:PORT[/DB]"; false (and why) for anything else.
bool parseRedisUrl(std::string_view url, RedisAddress& out, std::string* error = nullptr);

struct RedisReply {
  enum class Kind { Failed, Nil, Status, Error, Integer, Text, Array };
  Kind kind = Kind::Failed;
  std::string text;  // Status, Error, Text; the reason for Failed
  long long integer = 0;
  std::vector<RedisReply> elements;

  bool failed() const { return kind == Kind::Failed; }
  // The command ran (a Redis error reply counts as not ok).
  bool ok() const { return kind != Kind::Failed && kind != Kind::Error; }
};

class RedisLink {
 public:
  RedisLink();
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  // Connects (and selects the database); false with the reason when it cannot.
  bool connect(const RedisAddress& address, std::chrono::milliseconds timeout,
               std::string* error = nullptr);
  bool connected() const;
  void close();
  // Unblocks a thread waiting in next() from another thread; the link is closed after.
  void interrupt();

  RedisReply command(const std::vector<std::string_view>& args);
  // Sends several commands in one round trip; one reply each, in order.
  std::vector<RedisReply> pipeline(const std::vector<std::vector<std::string>>& commands);
  // The next reply pushed to a subscribed link (waits for it); Failed when the link is lost.
  RedisReply next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kostka::cluster
