/*
 * Runs the serving side of the chat: it takes greetings from connected peers, keeps their
 * channels, history and online status in memory, and passes messages between them. Each pass of
 * Impl::service() delivers what the bridge brought, turns transport events into connected(),
 * received() and disconnected(), drops peers that are late with their greeting, and flushes the
 * host. received() applies the packet rate and decodes, then lets only a greeting through until
 * hello() has placed the user in a space made of application id and version; channels and names
 * are looked up within that space. The handlers share the users, channels and byName tables, which
 * must be changed together.
 */
#include "platform/chat/chat_server.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/chat/protocol.h"
#include "platform/net/codec.h"
#include "platform/net/rate_limit.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"

namespace kostka::chat {
namespace {

using net::cleanName;
using net::cleanText;
using net::PeerId;

// Keys join an application space and a name with a line break, which no cleaned text holds.
std::string key(const std::string& space, const std::string& name) {
  // With the id "game", version "1.0" and channel "room1" the key is "game\n1.0\nroom1", since the
  // space is itself two parts joined by a line break. Two versions of one application therefore
  // never meet in a channel.
  return space + '\n' + name;
}

// What other users may learn of a status. Comparisons that decide whether to notify others go
// through this, so switching between Invisible and Offline looks like no change to them.
int32_t visible(int32_t status) {
  return status == status::Invisible ? status::Offline : status;
}

// Splits at commas, cleans each item and drops those left empty: "a,,b" gives "a" and "b". The
// loop runs while start is at most the size, so the piece after the last comma is read too; that
// piece sets start to size + 1, which ends the loop.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = cleanName(std::string_view(text).substr(start, end - start), 256);
    if (!item.empty()) out.push_back(std::move(item));
    start = end + 1;
  }
  return out;
}

// A steady clock, so changes to the system time cannot stretch or cut short the rate limits and
// time-outs measured with it.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A history packet holds at most about this many bytes of text, so it stays under the
// transport's packet limit however long the history is.
constexpr size_t kHistoryChunkBytes = Limits::kMaxPacketBytes / 2;

}  // namespace

// The list of accepted ids wins; the game's own id is used only when that list yields no usable
// item. If both are empty the list stays empty and hello() refuses every greeting.
ChatServerConfig ChatServerConfig::fromSettings() {
  ChatServerConfig c;
  c.appIds = splitList(settings::get("chat.acceptedAppIds", ""));
  if (c.appIds.empty()) c.appIds = splitList(settings::get("chat.appId", ""));
  return c;
}

// All the state of one server. Nothing in here is locked, so calls into it must not overlap.
// User::channels and Channel::subscribers mirror each other: a change to one needs the matching
// change to the other, or sharing() and deliver() will disagree about who is listening.
struct ChatServer::Impl {
  struct User {
    PeerId peer = 0;
    std::string address;
    bool greeted = false;
    // Set by close() and kept until the transport reports the disconnection, which is when the
    // entry is erased. Until then further packets from the peer are ignored.
    bool closing = false;
    double connectedAt = 0;
    std::string name, space;
    std::set<std::string> channels;  // channel names within the space
    int32_t status = status::Offline;
    std::string statusMessage;
    // The first bucket is charged for each packet before it is decoded; the second only for
    // well-formed publications, private messages and status changes.
    net::TokenBucket packets, messages;
    size_t malformed = 0;
    // Far in the past, so the first reply and the first log line are never held back.
    double lastFailedReply = -1e18, lastLog = -1e18;
    size_t unlogged = 0;
  };
  struct Channel {
    std::string name;
    std::set<PeerId> subscribers;
    std::deque<std::pair<std::string, std::string>> history;  // sender, message
    // The value of useCounter when the channel was last looked up through channel(); the smallest
    // one marks the channel to evict first.
    uint64_t lastUsed = 0;
  };

  ChatServerConfig config;
  std::unique_ptr<net::Host> host;
  std::shared_ptr<net::WebSocketInbox> webSockets;
  std::unordered_map<PeerId, User> users;
  std::map<std::string, Channel> channels;  // key(space, name)
  std::map<std::string, PeerId> byName;     // key(space, user name): its one connection
  // Kept between calls and cleared at each one, so its storage can be reused.
  std::vector<net::NetEvent> events;
  uint64_t useCounter = 0;
  // How many entries of users have passed the greeting: raised in hello(), lowered in
  // disconnected(). This is what userCount() reports, so silent peers are not counted.
  size_t greeted = 0;
  size_t dropped = 0;
  double lastSweep = -1e18;

  // Rate limits, log spacing and the greeting time-out all read this one clock, so a clock set in
  // the config drives them together.
  double now() const { return config.clock ? config.clock() : steadySeconds(); }

  // --- sending ---------------------------------------------------------------------------

  void send(PeerId peer, const net::Array& message) {
    host->send(peer, net::Channel::Reliable, net::encode(net::Value(message)));
  }
  // Encodes the message once and hands the same bytes to the host for all the peers.
  void send(const std::vector<PeerId>& peers, const net::Array& message) {
    if (peers.empty()) return;
    const std::vector<uint8_t> bytes = net::encode(net::Value(message));
    host->send(std::span<const PeerId>(peers), net::Channel::Reliable, bytes.data(), bytes.size());
  }
  static net::Array msg(Msg code) { return net::Array{net::Value(int32_t(code))}; }

  void fail(User& u, Msg request, std::string reason) {
    fail(u, int32_t(request), std::move(reason));
  }
  void fail(User& u, int32_t request, std::string reason) {
    net::Array m = msg(Msg::Failed);
    m.emplace_back(request);
    m.emplace_back(std::move(reason));
    send(u.peer, m);
  }

  // --- bad input ---------------------------------------------------------------------------

  // One line now and then per peer, so a flood cannot flood the log too.
  void logDrop(User& u, std::string_view what) {
    // Counted even when no line is written. With drops at 0, 1, 2 and 6 seconds, the first is
    // logged, the next two only raise unlogged, and the one at 6 is logged with "and 2 more
    // dropped".
    ++dropped;
    const double t = now();
    if (t - u.lastLog < 5) {
      ++u.unlogged;
      return;
    }
    u.lastLog = t;
    const std::string who = u.greeted ? fmt::format("{} ({})", u.address, u.name) : u.address;
    if (u.unlogged > 0)
      log::warning("chat: {}: {} (and {} more dropped)", who, what, u.unlogged);
    else
      log::warning("chat: {}: {}", who, what);
    u.unlogged = 0;
  }

  // The count lasts as long as the connection and is never lowered. With maxMalformed at 3, the
  // first three bad packets are only dropped and the fourth closes the connection.
  void malformed(User& u, std::string_view why) {
    logDrop(u, fmt::format("dropped a malformed packet: {}", why));
    if (++u.malformed > config.maxMalformed)
      close(u, CloseCode::Kicked, "too many malformed packets");
  }

  void limited(User& u, Msg request) { limited(u, int32_t(request)); }
  // `request` is 0 when the packet was not read (the per-peer packet rate).
  void limited(User& u, int32_t request) {
    logDrop(u, "dropped a message over the rate limit");
    const double t = now();
    // At most one reply a second per peer, whichever limit was hit; otherwise a flood of requests
    // would cause an equal flood of answers.
    if (t - u.lastFailedReply >= 1) {
      u.lastFailedReply = t;
      fail(u, request, "too many messages: slow down");
    }
  }

  void close(User& u, CloseCode code, std::string_view why) {
    // Several paths can close the same peer within one pass; only the first one logs and
    // disconnects, and its code is the one that stands.
    if (u.closing) return;
    log::info("chat: disconnecting {}: {}", u.address, why);
    u.closing = true;
    host->disconnect(u.peer, uint32_t(code));
  }

  // The reason goes out as a message of its own because the close carries only a numeric code. The
  // message has to be queued before the disconnect.
  void refuse(User& u, std::string reason) {
    net::Array m = msg(Msg::Refused);
    m.emplace_back(reason);
    send(u.peer, m);
    close(u, CloseCode::Refused, reason);
  }

  // --- channels ------------------------------------------------------------------------------

  // The channel, made when missing; nullptr when the server holds all the channels it may and
  // none of them can be let go (a channel nobody is subscribed to can).
  Channel* channel(const std::string& space, const std::string& name) {
    // Looking a channel up also marks it as used, so it moves to the back of the eviction order.
    // The returned pointer stays good while other channels come and go, because map nodes do not
    // move, but not after this channel is erased.
    const std::string k = key(space, name);
    auto it = channels.find(k);
    if (it == channels.end()) {
      if (channels.size() >= config.maxChannels && !evictIdleChannel()) return nullptr;
      it = channels.emplace(k, Channel{}).first;
      it->second.name = name;
    }
    it->second.lastUsed = ++useCounter;
    return &it->second;
  }

  // Removes the least recently used channel that has no subscribers, and its history with it. It
  // scans the whole table, which happens only when a new channel is wanted at the limit. Channels
  // with subscribers are never chosen, so pointers to those survive.
  bool evictIdleChannel() {
    auto victim = channels.end();
    for (auto it = channels.begin(); it != channels.end(); ++it)
      if (it->second.subscribers.empty() &&
          (victim == channels.end() || it->second.lastUsed < victim->second.lastUsed))
        victim = it;
    if (victim == channels.end()) return false;
    channels.erase(victim);
    return true;
  }

  // Updates only the channel's side. The caller deals with u.channels, which lets disconnected()
  // call this while looping over that set. A channel that still has history stays, without
  // subscribers, until it is evicted.
  void leaveChannel(User& u, const std::string& name) {
    auto it = channels.find(key(u.space, name));
    if (it == channels.end()) return;
    it->second.subscribers.erase(u.peer);
    // An empty channel with no history has nothing left to keep.
    if (it->second.subscribers.empty() && it->second.history.empty()) channels.erase(it);
  }

  // The other users who share at least one channel with `u`.
  std::set<PeerId> sharing(const User& u) const {
    // A set, so a user met in several channels appears once and gets a status update once.
    std::set<PeerId> out;
    for (const std::string& name : u.channels) {
      auto it = channels.find(key(u.space, name));
      if (it == channels.end()) continue;
      out.insert(it->second.subscribers.begin(), it->second.subscribers.end());
    }
    out.erase(u.peer);
    return out;
  }

  net::Array statusMessage(const User& u, bool withMessage) const {
    const int32_t shown = visible(u.status);
    // The flag tells "no text included" apart from an empty text. For a user shown as Offline the
    // text is withheld as well, so it cannot give away someone who is invisible.
    const bool got = withMessage && shown != status::Offline;
    net::Array m = msg(Msg::Status);
    m.emplace_back(u.name);
    m.emplace_back(shown);
    m.emplace_back(got);
    m.push_back(got ? net::Value(u.statusMessage) : net::Value());
    return m;
  }

  // Sends the newest messages, oldest first, in as many packets as needed. A negative number means
  // everything kept. With 5 messages stored, 2 wanted starts at index 3, while 10 wanted is cut to
  // 5 and starts at index 0.
  void sendHistory(User& u, const Channel& c, int32_t wanted) {
    if (wanted == 0 || c.history.empty()) return;
    size_t count = c.history.size();
    if (wanted > 0) count = std::min(count, size_t(wanted));
    net::Array senders, texts;
    size_t bytes = 0;
    auto flush = [&] {
      if (texts.empty()) return;
      net::Array m = msg(Msg::Messages);
      m.emplace_back(c.name);
      m.emplace_back(std::move(senders));
      m.emplace_back(std::move(texts));
      send(u.peer, m);
      // The arrays were moved from, so they are cleared to a known empty state before being filled
      // again.
      senders.clear(), texts.clear(), bytes = 0;
    };
    for (size_t i = c.history.size() - count; i < c.history.size(); ++i) {
      const auto& [sender, text] = c.history[i];
      // The check comes before adding, so the entry that would go over the limit opens the next
      // packet. An entry larger than the limit by itself still goes out: flush() does nothing when
      // no text is waiting.
      if (bytes + sender.size() + text.size() > kHistoryChunkBytes) flush();
      senders.emplace_back(sender);
      texts.emplace_back(text);
      bytes += sender.size() + text.size() + 8;
    }
    flush();
  }

  // --- requests ------------------------------------------------------------------------------

  void hello(User& u, const net::Array& m) {
    const auto* protocol = net::field<int32_t>(m, 1);
    const auto* appId = net::field<std::string>(m, 2);
    const auto* version = net::field<std::string>(m, 3);
    const auto* name = net::field<std::string>(m, 4);
    if (m.size() != 5 || !protocol || !appId || !version || !name)
      return malformed(u, "a greeting of the wrong form");
    if (*protocol != kProtocolVersion)
      return refuse(u, fmt::format("protocol version {} is not supported (this server speaks {})",
                                   *protocol, kProtocolVersion));
    const std::string id = cleanName(*appId, Limits::kMaxAppIdBytes);
    // An id that cleaning would alter is refused, not matched in its cleaned form.
    if (id.empty() || id != *appId ||
        std::find(config.appIds.begin(), config.appIds.end(), id) == config.appIds.end())
      return refuse(u, fmt::format("unknown application id \"{}\"", id));
    std::string user = cleanName(*name, Limits::kMaxUserNameBytes);
    if (user.empty()) return refuse(u, "the user name is empty");
    u.greeted = true;
    ++greeted;
    u.space = id + '\n' + cleanName(*version, Limits::kMaxAppVersionBytes);
    // Needs u.space to be set first, as names are unique only within a space. The name must enter
    // byName at once, so that the next greeting sees it as taken.
    u.name = freeName(u.space, user);
    byName[key(u.space, u.name)] = u.peer;
    net::Array w = msg(Msg::Welcome);
    w.emplace_back(u.name);
    w.emplace_back(int32_t(Limits::kMaxMessageBytes));
    send(u.peer, w);
  }

  // A name is one connection's: a second "alice" is welcomed as "alice-2" (the Welcome says
  // so), so nobody receives another's private messages or publishes under their name.
  std::string freeName(const std::string& space, const std::string& wanted) const {
    if (!byName.count(key(space, wanted))) return wanted;
    for (int n = 2;; ++n) {
      const std::string suffix = fmt::format("-{}", n);
      // The wanted name is shortened to leave room for the suffix, so the result keeps within the
      // name limit. The loop ends because only finitely many names are taken.
      std::string name = cleanText(wanted, Limits::kMaxUserNameBytes - suffix.size()) + suffix;
      if (!byName.count(key(space, name))) return name;
    }
  }

  // Reads an array of channel names; false when it is not one.
  bool names(const net::Array& m, size_t index, std::vector<std::string>& out) {
    const auto* list = net::field<net::Array>(m, index);
    if (!list || list->size() > Limits::kMaxChannelsPerRequest) return false;
    for (const net::Value& v : *list) {
      const auto* s = v.as<std::string>();
      if (!s) return false;
      out.push_back(cleanName(*s, Limits::kMaxChannelNameBytes));
    }
    return true;
  }

  void subscribe(User& u, const net::Array& m) {
    std::vector<std::string> wanted;
    const auto* history = net::field<int32_t>(m, 2);
    if (m.size() != 3 || !history || !names(m, 1, wanted))
      return malformed(u, "a subscription of the wrong form");
    // Taken before any channel is joined, so that afterwards only newly met users are told apart
    // and exchange statuses.
    const std::set<PeerId> before = sharing(u);
    net::Array list, results;
    // These pointers stay valid through the loop: each channel here already has this user as a
    // subscriber, so making room for a later one cannot evict it.
    std::vector<Channel*> fresh;
    for (const std::string& name : wanted) {
      bool ok = false;
      // Already subscribed counts as success but is not added to fresh, so asking twice, even
      // within one request, does not send the history again.
      if (u.channels.count(name)) {
        ok = true;
      } else if (!name.empty() && u.channels.size() < config.maxSubscriptionsPerUser) {
        Channel* c = channel(u.space, name);
        if (c && c->subscribers.size() < config.maxSubscribersPerChannel) {
          c->subscribers.insert(u.peer);
          u.channels.insert(name);
          fresh.push_back(c);
          ok = true;
        }
      }
      list.emplace_back(name);
      results.emplace_back(ok);
    }
    net::Array reply = msg(Msg::Subscribed);
    reply.emplace_back(std::move(list));
    reply.emplace_back(std::move(results));
    send(u.peer, reply);
    // Sent after the reply, so the client learns that it is subscribed before the old messages
    // arrive.
    for (Channel* c : fresh) sendHistory(u, *c, *history);
    // Users who now meet for the first time learn each other's status.
    for (PeerId other : sharing(u)) {
      if (before.count(other)) continue;
      auto it = users.find(other);
      if (it == users.end()) continue;
      if (visible(it->second.status) != status::Offline)
        send(u.peer, statusMessage(it->second, !it->second.statusMessage.empty()));
      if (visible(u.status) != status::Offline)
        send(other, statusMessage(u, !u.statusMessage.empty()));
    }
  }

  void unsubscribe(User& u, const net::Array& m) {
    std::vector<std::string> wanted;
    if (m.size() != 2 || !names(m, 1, wanted))
      return malformed(u, "an unsubscription of the wrong form");
    net::Array left;
    for (const std::string& name : wanted) {
      // Names the user was not subscribed to are left out of the reply, and a name given twice is
      // listed once. The reply is sent even when its list is empty.
      if (!u.channels.erase(name)) continue;
      leaveChannel(u, name);
      left.emplace_back(name);
    }
    net::Array reply = msg(Msg::Unsubscribed);
    reply.emplace_back(std::move(left));
    send(u.peer, reply);
  }

  void publish(User& u, const net::Array& m) {
    const auto* name = net::field<std::string>(m, 1);
    const auto* text = net::field<std::string>(m, 2);
    if (m.size() != 3 || !name || !text) return malformed(u, "a publication of the wrong form");
    // The token is taken before the contents are checked, so empty or otherwise rejected messages
    // use up the allowance too.
    if (!u.messages.take(now())) return limited(u, Msg::Publish);
    const std::string channelName = cleanName(*name, Limits::kMaxChannelNameBytes);
    std::string message = cleanText(*text, Limits::kMaxMessageBytes);
    if (channelName.empty()) return fail(u, Msg::Publish, "the channel name is empty");
    if (message.empty()) return fail(u, Msg::Publish, "the message is empty");
    if (!deliver(u.space, channelName, u.name, message))
      return fail(u, Msg::Publish, "the server has no room for another channel");
    // Only messages published by this server's own users reach the bridge. Those taken from it go
    // straight to deliver() in service(), so they are not passed back.
    if (config.bridge) config.bridge->published({u.space, channelName, u.name, message});
  }

  // Keeps a published message in its channel's history and sends it to the subscribers here.
  bool deliver(const std::string& space, const std::string& channelName, const std::string& sender,
               std::string message) {
    Channel* c = channel(space, channelName);
    if (!c) return false;
    c->history.emplace_back(sender, message);
    while (c->history.size() > config.historyLength) c->history.pop_front();
    // Happens when historyLength is 0 and nobody is subscribed. The return must follow the erase,
    // since c no longer points to anything.
    if (c->history.empty() && c->subscribers.empty()) {
      channels.erase(key(space, channelName));  // keeps no history and nobody listens
      return true;
    }
    net::Array out = msg(Msg::Messages);
    out.emplace_back(channelName);
    out.emplace_back(net::Array{net::Value(sender)});
    out.emplace_back(net::Array{net::Value(std::move(message))});
    send(std::vector<PeerId>(c->subscribers.begin(), c->subscribers.end()), out);
    return true;
  }

  void privateMessage(User& u, const net::Array& m) {
    const auto* target = net::field<std::string>(m, 1);
    const auto* text = net::field<std::string>(m, 2);
    if (m.size() != 3 || !target || !text)
      return malformed(u, "a private message of the wrong form");
    if (!u.messages.take(now())) return limited(u, Msg::PrivateMessage);
    const std::string to = cleanName(*target, Limits::kMaxUserNameBytes);
    const std::string message = cleanText(*text, Limits::kMaxMessageBytes);
    if (message.empty()) return fail(u, Msg::PrivateMessage, "the message is empty");
    auto it = byName.find(key(u.space, to));
    if (to.empty() || it == byName.end())
      return fail(u, Msg::PrivateMessage, fmt::format("\"{}\" is not online", to));
    // A set, so a message to oneself is delivered once and not twice.
    std::set<PeerId> peers = {it->second, u.peer};  // the sender keeps its own copy
    net::Array out = msg(Msg::Private);
    out.emplace_back(u.name);
    out.emplace_back(to);
    out.emplace_back(message);
    send(std::vector<PeerId>(peers.begin(), peers.end()), out);
  }

  void setStatus(User& u, const net::Array& m) {
    const auto* code = net::field<int32_t>(m, 1);
    // The size is tested first, which keeps m[2] from being read in a shorter message. The third
    // element must be text or nil; nil leaves the stored text as it was.
    const bool hasText = m.size() == 3 && m[2].is<std::string>();
    if (m.size() != 3 || !code || (!hasText && !m[2].isNil()))
      return malformed(u, "a status of the wrong form");
    if (*code < 0 || *code > status::kMaxStatus) return malformed(u, "a status out of range");
    if (!u.messages.take(now())) return limited(u, Msg::SetStatus);
    // Compared as others see it: going from Online to Invisible is announced as Offline, while
    // Invisible to Offline without a text sends nothing.
    const int32_t was = visible(u.status);
    u.status = *code;
    if (hasText)
      u.statusMessage = cleanText(*m[2].as<std::string>(), Limits::kMaxStatusMessageBytes);
    if (visible(u.status) == was && !hasText) return;
    const std::set<PeerId> others = sharing(u);
    send(std::vector<PeerId>(others.begin(), others.end()), statusMessage(u, hasText));
  }

  // --- connections ---------------------------------------------------------------------------

  void received(User& u, const std::vector<uint8_t>& payload) {
    if (u.closing) return;
    // Charged before decoding, so a peer over its rate costs little work. The request code is not
    // known yet, hence the 0.
    if (!u.packets.take(now())) return limited(u, 0);
    net::DecodeLimits limits;
    // Limits fitted to the requests served here, whose deepest form is a message holding a list of
    // channel names; the element count leaves room for a full list. Larger input fails in the
    // decoder.
    limits.maxDepth = 3;
    limits.maxText = Limits::kMaxWireText;
    limits.maxElements = Limits::kMaxChannelsPerRequest * 2 + 8;
    net::Value v;
    std::string error;
    if (!net::decode(payload, v, &error, limits)) return malformed(u, error);
    const auto* m = v.as<net::Array>();
    const auto* code = m ? net::field<int32_t>(*m, 0) : nullptr;
    if (!code) return malformed(u, "not a message");
    // Until the greeting the user has no space or name, which the other handlers rely on. A second
    // greeting after it falls to the default case below and counts as malformed.
    if (!u.greeted) {
      if (Msg(*code) != Msg::Hello) return malformed(u, "a request before the greeting");
      return hello(u, *m);
    }
    switch (Msg(*code)) {
      case Msg::Subscribe:
        return subscribe(u, *m);
      case Msg::Unsubscribe:
        return unsubscribe(u, *m);
      case Msg::Publish:
        return publish(u, *m);
      case Msg::PrivateMessage:
        return privateMessage(u, *m);
      case Msg::SetStatus:
        return setStatus(u, *m);
      default:
        return malformed(u, fmt::format("unexpected message code {}", *code));
    }
  }

  void connected(PeerId peer) {
    User& u = users[peer];
    u.peer = peer;
    u.address = host->address(peer);
    u.connectedAt = now();
    u.packets = net::TokenBucket(config.packetRate, config.packetBurst);
    u.messages = net::TokenBucket(config.messageRate, config.messageBurst);
  }

  // Undoes everything hello() and subscribe() recorded. The status goes out first, because
  // sharing() finds its receivers through the channels that are left just afterwards. A user
  // already shown as Offline leaves without a notice.
  void disconnected(PeerId peer) {
    auto it = users.find(peer);
    if (it == users.end()) return;
    User& u = it->second;
    if (u.greeted) {
      if (visible(u.status) != status::Offline) {
        u.status = status::Offline;
        const std::set<PeerId> others = sharing(u);
        send(std::vector<PeerId>(others.begin(), others.end()), statusMessage(u, false));
      }
      for (const std::string& name : u.channels) leaveChannel(u, name);
      auto n = byName.find(key(u.space, u.name));
      // Removes the name only if it still belongs to this connection.
      if (n != byName.end() && n->second == peer) byName.erase(n);
      --greeted;
    }
    users.erase(it);
  }

  // Peers that never greet would hold their slots for good.
  void sweep() {
    const double t = now();
    // Looks through the users at most every half second, however often service() is called.
    if (t - lastSweep < 0.5) return;
    lastSweep = t;
    for (auto& [peer, u] : users)
      if (!u.greeted && !u.closing && t - u.connectedAt > config.helloTimeout)
        close(u, CloseCode::Kicked, "no greeting in time");
  }

  void service(uint32_t waitMs) {
    if (!host) {
      // Without a host there is nothing to wait on, so this sleep keeps the loop in run() from
      // spinning.
      if (waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return;
    }
    // What users of the other servers published; the bridge checked nothing, so clean again.
    if (config.bridge)
      for (BridgedMessage& m : config.bridge->take()) {
        const std::string name = cleanName(m.channel, Limits::kMaxChannelNameBytes);
        const std::string text = cleanText(m.text, Limits::kMaxMessageBytes);
        if (!name.empty() && !text.empty())
          deliver(m.space, name, cleanName(m.sender, Limits::kMaxUserNameBytes), text);
      }
    events.clear();
    host->service(events, waitMs);
    for (net::NetEvent& e : events) {
      switch (e.type) {
        case net::NetEvent::Type::Connected:
          connected(e.peer);
          break;
        case net::NetEvent::Type::Disconnected:
          disconnected(e.peer);
          break;
        case net::NetEvent::Type::Received: {
          // A packet from a peer without an entry is ignored; entries are made only by a Connected
          // event.
          auto it = users.find(e.peer);
          if (it != users.end()) received(it->second, e.payload);
          break;
        }
      }
    }
    sweep();
    host->flush();
  }

  // Drops the host before the tables, without telling the users' channels anything. The
  // configuration and the WebSocket inbox are kept, so start() can be called again.
  void clear() {
    host.reset();
    users.clear();
    channels.clear();
    byName.clear();
    greeted = 0;
  }
};

ChatServer::ChatServer(ChatServerConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
ChatServer::~ChatServer() = default;

// Starting again first drops all users, channels and history, even if the new host then cannot be
// created. On failure the server is left not running and error, when given, receives the reason.
bool ChatServer::start(std::string_view bindAddress, uint16_t port, std::string* error) {
  impl_->clear();
  net::HostConfig hc;
  hc.bindAddress = std::string(bindAddress);
  hc.port = port;
  hc.maxPeers = impl_->config.maxPeers;
  hc.peersPerAddress = impl_->config.peersPerAddress;
  hc.timeoutMs = impl_->config.timeoutMs;
  hc.maxPacketSize = Limits::kMaxPacketBytes;
  hc.maxWaitingData = Limits::kMaxPacketBytes * 4;
  std::string why;
  impl_->host = net::Host::create(hc, &why);
  if (!impl_->host) {
    if (error) *error = why;
    return false;
  }
  if (impl_->webSockets) impl_->host->acceptWebSockets(impl_->webSockets);
  if (impl_->config.appIds.empty())
    log::error("chat: no application ids are accepted (set chat.acceptedAppIds or chat.appId)");
  log::info("chat: serving {}:{}", bindAddress, impl_->host->port());
  return true;
}

// Only stored here and handed to the host in start(), so it has to be called before start() to
// have an effect.
void ChatServer::acceptWebSockets(std::shared_ptr<net::WebSocketInbox> inbox) {
  impl_->webSockets = std::move(inbox);
}

void ChatServer::stop() {
  impl_->clear();
}

bool ChatServer::running() const {
  return impl_->host != nullptr;
}

uint16_t ChatServer::port() const {
  return impl_->host ? impl_->host->port() : 0;
}

void ChatServer::service(uint32_t waitMs) {
  impl_->service(waitMs);
}

// The flag is read between passes, so stopping waits for the current service() call to return.
void ChatServer::run(const std::atomic<bool>& stop, uint32_t waitMs) {
  while (!stop.load()) impl_->service(waitMs);
}

size_t ChatServer::userCount() const {
  return impl_->greeted;
}

size_t ChatServer::channelCount() const {
  return impl_->channels.size();
}

size_t ChatServer::droppedPackets() const {
  return impl_->dropped;
}

std::shared_ptr<ChatServer> ChatServer::embedded(std::string* error) {
  return embedded(0, error);
}

std::shared_ptr<ChatServer> ChatServer::embedded(uint16_t port, std::string* error) {
  static std::mutex mutex;
  // Weak, so the callers own the server: it ends when the last of them lets go, and the next call
  // starts a new one. While it lives everyone gets the same server, and the port asked for is not
  // looked at. The mutex keeps two callers from starting one each.
  static std::weak_ptr<ChatServer> current;
  std::lock_guard lock(mutex);
  if (auto s = current.lock()) return s;
  auto s = std::make_shared<ChatServer>();
  // Loopback only: the embedded server is never reachable from outside this machine.
  if (!s->start("127.0.0.1", port, error)) return nullptr;
  current = s;
  return s;
}

// Blocks until stop is set, then returns 0; returns 1 at once if the server cannot start. The
// bridge and the inbox have to be in place before start() and are given up with the server on
// return.
int serveChat(const std::string& bindAddress, uint16_t port, const std::atomic<bool>& stop,
              std::shared_ptr<ChatBridge> bridge, std::shared_ptr<net::WebSocketInbox> webSockets) {
  ChatServerConfig config = ChatServerConfig::fromSettings();
  config.bridge = std::move(bridge);
  ChatServer server(std::move(config));
  server.acceptWebSockets(std::move(webSockets));
  std::string error;
  if (!server.start(bindAddress, port, &error)) {
    log::error("chat: the chat service cannot start on {}:{}: {}", bindAddress, port, error);
    return 1;
  }
  server.run(stop);
  return 0;
}

}  // namespace kostka::chat
