/*
 * Wraps one blocking hiredis connection and turns what it returns into RedisReply values that own
 * their data. connect() must succeed before commands can run; on a closed link they return Failed
 * replies at once. Raw replies from command(), pipeline() and next() go through Impl::take(),
 * which copies and frees them, or drops the connection when there is none. After such a drop the
 * link stays closed until connect() is called again.
 */
#include "platform/cluster/redis_link.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>

#include <fmt/format.h>

namespace kostka::cluster {

std::string RedisAddress::text() const {
  return fmt::format("redis://{}:{}/{}", host, port, database);
}

bool parseRedisUrl(std::string_view url, RedisAddress& out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = fmt::format("'{}' is not a Redis address: {}", url, why);
    return false;
  };
  constexpr std::string_view scheme = "redis://";
  if (url.substr(0, scheme.size()) != scheme) return fail("it must start with redis://");
  std::string_view rest = url.substr(scheme.size());
  RedisAddress a;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    std::string_view db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    int n = -1;
    auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), n);
    // Requiring `p` to reach the end refuses trailing characters such as "2x"; an empty number
    // after the slash fails through `ec`.
    if (ec != std::errc() || p != db.data() + db.size() || n < 0 || n > 15)
      return fail("the database must be a number from 0 to 15");
    a.database = n;
  }
  // The last colon separates the port, so a host may itself contain colons: "::1:6379" gives host
  // "::1".
  auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return fail("HOST:PORT expected");
  a.host = std::string(rest.substr(0, colon));
  if (a.host.empty()) return fail("the host is empty");
  std::string_view port = rest.substr(colon + 1);
  int n = 0;
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
  if (ec != std::errc() || p != port.data() + port.size() || n < 1 || n > 65535)
    return fail("the port must be a number from 1 to 65535");
  a.port = uint16_t(n);
  out = a;
  return true;
}

namespace {

RedisReply convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_NIL:
      out.kind = RedisReply::Kind::Nil;
      break;
    case REDIS_REPLY_STATUS:
      out.kind = RedisReply::Kind::Status;
      break;
    case REDIS_REPLY_ERROR:
      out.kind = RedisReply::Kind::Error;
      break;
    case REDIS_REPLY_INTEGER:
      out.kind = RedisReply::Kind::Integer;
      break;
    case REDIS_REPLY_STRING:
      out.kind = RedisReply::Kind::Text;
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = RedisReply::Kind::Array;
      break;
    default:
      // The kind is still Failed here, yet the connection stays open, so a failed reply alone does
      // not prove the link is closed.
      out.text = "unknown reply";
      return out;
  }
  // Copying by length keeps zero bytes inside a value.
  if (r->str) out.text.assign(r->str, r->len);
  out.integer = r->integer;
  for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(convert(r->element[i]));
  return out;
}

RedisReply failure(std::string why) {
  RedisReply r;
  r.text = std::move(why);
  return r;
}

}  // namespace

struct RedisLink::Impl {
  redisContext* ctx = nullptr;
  // Kept apart from `ctx` so that interrupt() can read it from another thread without touching the
  // context; -1 means there is no socket.
  std::atomic<int> fd{-1};

  RedisReply take(void* raw) {
    if (!raw) {
      // The reason is copied before drop(), which frees the context holding `errstr`.
      std::string why = ctx && ctx->errstr[0] ? ctx->errstr : "the connection was lost";
      drop();
      return failure(why);
    }
    auto* r = static_cast<redisReply*>(raw);
    RedisReply out = convert(r);
    freeReplyObject(r);
    return out;
  }
  void drop() {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
    fd = -1;
  }
};

RedisLink::RedisLink() : impl_(std::make_unique<Impl>()) {}
RedisLink::~RedisLink() {
  close();
}

bool RedisLink::connect(const RedisAddress& address, std::chrono::milliseconds timeout,
                        std::string* error) {
  close();
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  timeval tv{long(timeout.count() / 1000), long(timeout.count() % 1000) * 1000};
  redisContext* c = redisConnectWithTimeout(address.host.c_str(), address.port, tv);
  if (!c || c->err) {
    if (error) *error = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    return false;
  }
  // Commands wait at most this long too, so a Redis that hangs cannot stall a caller forever.
  redisSetTimeout(c, tv);
  // Installed before SELECT because command() works through `impl_->ctx`; if SELECT fails, close()
  // undoes it.
  impl_->ctx = c;
  impl_->fd = c->fd;
  if (address.database != 0) {
    const std::string db = std::to_string(address.database);
    RedisReply r = command({"SELECT", db});
    if (!r.ok()) {
      if (error) *error = "SELECT " + db + ": " + r.text;
      close();
      return false;
    }
  }
  return true;
}

bool RedisLink::connected() const {
  return impl_->ctx != nullptr;
}

void RedisLink::close() {
  impl_->drop();
}

void RedisLink::interrupt() {
  int fd = impl_->fd.load();
  // Shutting the socket down wakes a blocked read but frees nothing; the reading thread then gets
  // a null reply, and take() releases the context there.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

RedisReply RedisLink::command(const std::vector<std::string_view>& args) {
  if (!impl_->ctx) return failure("not connected");
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (std::string_view a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  return impl_->take(redisCommandArgv(impl_->ctx, int(argv.size()), argv.data(), lens.data()));
}

std::vector<RedisReply> RedisLink::pipeline(const std::vector<std::vector<std::string>>& commands) {
  std::vector<RedisReply> out;
  if (!impl_->ctx) {
    out.assign(commands.size(), failure("not connected"));
    return out;
  }
  for (const auto& args : commands) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const std::string& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    // This only queues the command in the context's output buffer; the first redisGetReply() below
    // sends the whole batch.
    redisAppendCommandArgv(impl_->ctx, int(argv.size()), argv.data(), lens.data());
  }
  // One reply is read per command, even after an error reply, since an unread one would be taken
  // for the answer to a later command. If the link drops at the second of three, the second and
  // third both come back Failed, so the result still matches `commands` in size.
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!impl_->ctx) {
      out.push_back(failure("the connection was lost"));
      continue;
    }
    void* raw = nullptr;
    if (redisGetReply(impl_->ctx, &raw) != REDIS_OK) raw = nullptr;
    out.push_back(impl_->take(raw));
  }
  return out;
}

RedisReply RedisLink::next() {
  if (!impl_->ctx) return failure("not connected");
  // A subscriber waits as long as it takes; interrupt() ends the wait.
  redisSetTimeout(impl_->ctx, timeval{0, 0});
  void* raw = nullptr;
  if (redisGetReply(impl_->ctx, &raw) != REDIS_OK) raw = nullptr;
  return impl_->take(raw);
}

}  // namespace kostka::cluster
