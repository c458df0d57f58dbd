#include "platform/chat/chat_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/chat/chat_server.h"
#include "platform/net/codec.h"
#include "platform/net/transport.h"

namespace kostka::chat {
namespace {

// The steady clock never jumps when the system time is changed, so waits and time-outs measured
// with it stay right.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wait before the next attempt after `failures` attempts in a row that never reached the chat,
// so that a refused or unreachable client does not hammer the server.
double retryDelay(int failures) {
  // The delay doubles from 0.25 s: failures 1 to 5 give 0.25, 0.5, 1, 2 and 4 s. From the sixth on
  // the product is 0.25 * 32 = 8, which is cut to 5. Capping the exponent at 5 also keeps the
  // shift in range however long the row of failures grows.
  if (failures <= 0) return 0;
  return std::min(0.25 * double(1 << std::min(failures - 1, 5)), 5.0);
}

net::Array msg(Msg code) {
  return net::Array{net::Value(int32_t(code))};
}

// Cuts each text to the length the receiving decoder accepts, since one longer text would make it
// drop the whole packet.
net::Array textList(const std::vector<std::string>& items) {
  net::Array out;
  for (const std::string& s : items) out.emplace_back(s.substr(0, Limits::kMaxWireText));
  return out;
}

// Strings of an array of texts; false when it is anything else.
bool texts(const net::Value* v, std::vector<std::string>& out) {
  // A null pointer, as at() gives for a missing element, counts as a wrong form. On false, `out`
  // may already hold the texts before the bad one, so callers must not use it.
  const auto* a = v ? v->as<net::Array>() : nullptr;
  if (!a) return false;
  for (const net::Value& item : *a) {
    const auto* s = item.as<std::string>();
    if (!s) return false;
    out.push_back(*s);
  }
  return true;
}

const net::Value* at(const net::Array& m, size_t i) {
  return i < m.size() ? &m[i] : nullptr;
}

}  // namespace

const char* stateName(ChatState state) {
  switch (state) {
    case ChatState::Uninitialized:
      return "Uninitialized";
    case ChatState::ConnectingToFrontEnd:
      return "ConnectingToFrontEnd";
    case ChatState::Authenticating:
      return "Authenticating";
    case ChatState::ConnectedToFrontEnd:
      return "ConnectedToFrontEnd";
    case ChatState::Disconnecting:
      return "Disconnecting";
    case ChatState::Disconnected:
      return "Disconnected";
  }
  return "?";
}

ChatClientConfig ChatClientConfig::fromSettings() {
  ChatClientConfig c;
  const int port = settings::getInt("chat.port", kDefaultPort);
  // The range is checked before narrowing to 16 bits, because a value such as 65537 would
  // otherwise wrap to 1.
  c.port = port > 0 && port < 65536 ? uint16_t(port) : kDefaultPort;
  std::string server = settings::get("chat.server", "");
  // "host:port" names its own port; a bare host uses chat.port.
  const size_t colon = server.rfind(':');
  // A port is split off only when there is exactly one colon, so a bare IPv6 address such as "::1"
  // stays whole. "play:5000" gives the address "play" and port 5000. The digits must be a complete
  // number from 1 to 65535, or the text is left as it is.
  if (colon != std::string::npos && server.find(':') == colon) {
    const std::string digits = server.substr(colon + 1);
    char* end = nullptr;
    const long p = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && *end == '\0' && p > 0 && p < 65536) {
      c.port = uint16_t(p);
      server.resize(colon);
    }
  }
  c.address = server;
  return c;
}

std::string configuredAppId() {
  return settings::get("chat.appId", "");
}

ChatClient::ChatClient(ChatListener& listener, ChatTransport /*transport*/, ChatClientConfig config)
    : listener_(listener), config_(std::move(config)) {}

// Defined here because the header only declares net::Host and ChatServer, and destroying the
// unique_ptr to the host needs the complete type.
ChatClient::~ChatClient() = default;

// The new state is stored before the callback, so a listener that asks state() sees it. The
// listener may change the state again from inside, so callers that go on afterwards must check it.
void ChatClient::setState(ChatState state) {
  if (state == state_) return;
  state_ = state;
  listener_.stateChanged(state);
}

void ChatClient::debug(DebugLevel level, std::string text) {
  listener_.debugOutput(level, text);
}

bool ChatClient::connect(std::string_view appId, std::string_view appVersion,
                         std::string_view userName) {
  if (state_ == ChatState::ConnectingToFrontEnd || state_ == ChatState::Authenticating ||
      state_ == ChatState::ConnectedToFrontEnd) {
    debug(DebugLevel::Warning, "connect: already connecting or connected");
    return false;
  }
  // This also changes generation_, so a service() loop that is running this callback stops
  // handling events of the old connection.
  dropTransport();  // a connection still closing is abandoned
  appId_ = std::string(appId).substr(0, Limits::kMaxWireText);
  appVersion_ = std::string(appVersion).substr(0, Limits::kMaxWireText);
  userName_ = std::string(userName).substr(0, Limits::kMaxWireText);
  refusal_.clear();
  closedPending_ = false;
  startPending_ = true;
  // failures_ survives from the earlier attempts, which is how a quick reconnect loop gets slowed
  // down. After a session that was welcomed it is 0, and the transport starts at the next
  // service().
  retryAt_ = steadySeconds() + retryDelay(failures_);
  setState(ChatState::ConnectingToFrontEnd);
  return true;
}

void ChatClient::startTransport() {
  startPending_ = false;
  std::string address = config_.address;
  uint16_t port = config_.port;
  if (address.empty()) {
    std::string error;
    if (!embedded_) embedded_ = ChatServer::embedded(config_.port, &error);
    // A configured port that is taken: another game on this machine serves there, as the
    // embedded room service does.
    if (!embedded_ && config_.port == 0)
      return closed(DisconnectCause::ConnectFailed,
                    "the embedded chat server did not start: " + error);
    address = "127.0.0.1";
    port = embedded_ ? embedded_->port() : config_.port;
  }
  net::HostConfig hc;
  hc.maxPeers = 1;
  hc.service = "chat";
  hc.timeoutMs = config_.timeoutMs;
  hc.maxPacketSize = Limits::kMaxPacketBytes;
  std::string error;
  host_ = net::Host::create(hc, &error);
  if (host_) peer_ = host_->connect(address, port, uint32_t(kProtocolVersion), &error);
  if (!host_ || peer_ == 0) return closed(DisconnectCause::ConnectFailed, error);
}

void ChatClient::dropTransport() {
  host_.reset();
  peer_ = 0;
  welcomed_ = false;
  batching_ = false;
  batch_ = {};
  // Marks whatever belonged to the old connection as stale. It must change on each drop, even when
  // no new connection follows.
  ++generation_;
}

void ChatClient::closed(DisconnectCause cause, std::string reason) {
  // This must run before dropTransport(), which clears welcomed_. Only an ending before the
  // Welcome counts as a failure; leaving on purpose, or losing a session that had worked, starts
  // the count again from 0.
  if (!welcomed_ && cause != DisconnectCause::ClientDisconnect)
    ++failures_;
  else
    failures_ = 0;
  dropTransport();
  startPending_ = false;
  closedPending_ = false;
  // Cause and reason are stored before the first callback, so a listener can read them from
  // stateChanged() as well as from disconnected().
  cause_ = cause;
  reason_ = std::move(reason);
  // Subscriptions end with the connection; records held elsewhere stay valid.
  public_.clear();
  private_.clear();
  setState(ChatState::Disconnected);
  debug(cause == DisconnectCause::ClientDisconnect ? DebugLevel::Info : DebugLevel::Warning,
        "disconnected from the chat: " + reason_);
  listener_.disconnected();
}

void ChatClient::disconnect() {
  if (state_ == ChatState::Uninitialized || state_ == ChatState::Disconnected ||
      state_ == ChatState::Disconnecting)
    return;
  const uint64_t generation = generation_;
  startPending_ = false;
  setState(ChatState::Disconnecting);  // the listener may still publish a last line
  // The listener may have called connect() from the callback. The transport is then a new one, and
  // going on would close it.
  if (generation != generation_ || state_ != ChatState::Disconnecting) return;
  // With a live peer the goodbye is sent and the transport's Disconnected event finishes the job
  // in a later service(). Without one no such event can come, so closedPending_ makes the next
  // service() report the end instead.
  if (host_ && peer_ && host_->connected(peer_)) {
    host_->disconnect(peer_, uint32_t(CloseCode::Goodbye));
    host_->flush();
  } else {
    dropTransport();
    closedPending_ = true;
  }
}

void ChatClient::service() {
  // The embedded server has no thread, so it advances only when a client using it is serviced.
  // Running it first lets it answer what was sent in the last frame.
  if (embedded_) embedded_->service(0);
  const double now = steadySeconds();
  if (closedPending_)
    return closed(DisconnectCause::ClientDisconnect, "disconnected by the client");
  if (startPending_ && now >= retryAt_) startTransport();
  if (!host_) return;
  // The events are kept in a local list because a callback may destroy host_ while the loop is
  // still running.
  std::vector<net::NetEvent> events;
  host_->service(events, 0);
  // Taken after startTransport(), which may itself end the connection and change the count.
  const uint64_t generation = generation_;
  for (net::NetEvent& e : events) {
    if (generation_ != generation) return;  // the listener reconnected or disconnected
    if (e.peer != peer_) continue;
    switch (e.type) {
      case net::NetEvent::Type::Connected: {
        net::Array hello = msg(Msg::Hello);
        hello.emplace_back(kProtocolVersion);
        hello.emplace_back(appId_);
        hello.emplace_back(appVersion_);
        hello.emplace_back(userName_);
        // The greeting is one array of five elements: code, protocol version, application id,
        // application version and user name. The server rejects any other size.
        host_->send(peer_, net::Channel::Reliable, net::encode(net::Value(hello)));
        host_->flush();
        authStartedAt_ = now;
        setState(ChatState::Authenticating);
        break;
      }
      case net::NetEvent::Type::Received:
        received(e.payload);
        break;
      case net::NetEvent::Type::Disconnected: {
        // Messages still in the batch arrived before the end, so they are reported first; closed()
        // would throw them away.
        flushMessages();
        if (generation_ != generation) return;
        DisconnectCause cause = DisconnectCause::TimedOut;
        std::string reason = e.timedOut ? "the chat server stopped answering" : "closed";
        // The order of the tests decides the cause. A disconnect the client asked for wins over
        // any code, and a refusal text received earlier wins over the close code, because it tells
        // more.
        if (state_ == ChatState::Disconnecting) {
          cause = DisconnectCause::ClientDisconnect;
          reason = "disconnected by the client";
        } else if (!refusal_.empty() || e.data == uint32_t(CloseCode::Refused)) {
          cause = DisconnectCause::Refused;
          reason = refusal_.empty() ? "refused by the chat server" : refusal_;
        } else if (e.data == uint32_t(CloseCode::Kicked)) {
          cause = DisconnectCause::Kicked;
          reason = "dropped by the chat server";
        } else if (e.data == uint32_t(CloseCode::HostClosed)) {
          cause = DisconnectCause::ServerClosed;
          reason = "the chat server shut down";
        } else if (!welcomed_ && e.timedOut) {
          reason = "no chat server answered";
        }
        return closed(cause, std::move(reason));
      }
    }
  }
  if (generation_ != generation) return;
  flushMessages();
  if (generation_ != generation) return;
  // Covers a server that accepts the transport connection but never answers the greeting. With the
  // default timeoutMs of 10000 it gets 10 seconds from the moment the greeting was sent.
  if (state_ == ChatState::Authenticating && now - authStartedAt_ > config_.timeoutMs / 1000.0)
    return closed(DisconnectCause::TimedOut, "the chat server did not answer the greeting");
  if (host_) host_->flush();
}

bool ChatClient::sendRequest(const std::vector<uint8_t>& bytes) {
  // A last line may still go out while disconnecting, before the goodbye.
  const bool open = state_ == ChatState::ConnectedToFrontEnd || state_ == ChatState::Disconnecting;
  if (!open || !welcomed_ || !host_ || !host_->connected(peer_)) return false;
  return host_->send(peer_, net::Channel::Reliable, bytes);
}

bool ChatClient::subscribe(const std::vector<std::string>& channels, int32_t history) {
  if (channels.empty()) return false;
  bool ok = true;
  // Long lists go in several requests, each within the server's limit.
  for (size_t i = 0; i < channels.size(); i += Limits::kMaxChannelsPerRequest) {
    const size_t end = std::min(channels.size(), i + Limits::kMaxChannelsPerRequest);
    net::Array m = msg(Msg::Subscribe);
    m.emplace_back(textList({channels.begin() + long(i), channels.begin() + long(end)}));
    m.emplace_back(history);
    // sendRequest() stands before `ok` so that it runs even after an earlier part failed. The
    // result is true only when all parts were sent; a list one longer than the limit goes as two
    // requests.
    ok = sendRequest(net::encode(net::Value(m))) && ok;
  }
  return ok;
}

bool ChatClient::unsubscribe(const std::vector<std::string>& channels) {
  if (channels.empty()) return false;
  bool ok = true;
  for (size_t i = 0; i < channels.size(); i += Limits::kMaxChannelsPerRequest) {
    const size_t end = std::min(channels.size(), i + Limits::kMaxChannelsPerRequest);
    net::Array m = msg(Msg::Unsubscribe);
    m.emplace_back(textList({channels.begin() + long(i), channels.begin() + long(end)}));
    ok = sendRequest(net::encode(net::Value(m))) && ok;
  }
  return ok;
}

bool ChatClient::publish(std::string_view channel, std::string_view message) {
  net::Array m = msg(Msg::Publish);
  m.emplace_back(std::string(channel.substr(0, Limits::kMaxWireText)));
  m.emplace_back(std::string(message.substr(0, Limits::kMaxWireText)));
  return sendRequest(net::encode(net::Value(m)));
}

bool ChatClient::sendPrivateMessage(std::string_view user, std::string_view message) {
  net::Array m = msg(Msg::PrivateMessage);
  m.emplace_back(std::string(user.substr(0, Limits::kMaxWireText)));
  m.emplace_back(std::string(message.substr(0, Limits::kMaxWireText)));
  return sendRequest(net::encode(net::Value(m)));
}

bool ChatClient::setOnlineStatus(int32_t status) {
  net::Array m = msg(Msg::SetStatus);
  m.emplace_back(status);
  // An empty value holds the place of the text, because the server expects three elements and
  // reads an empty one as "keep the last message".
  m.emplace_back();
  return sendRequest(net::encode(net::Value(m)));
}

bool ChatClient::setOnlineStatus(int32_t status, std::string_view message) {
  net::Array m = msg(Msg::SetStatus);
  m.emplace_back(status);
  m.emplace_back(std::string(message.substr(0, Limits::kMaxWireText)));
  return sendRequest(net::encode(net::Value(m)));
}

std::shared_ptr<ChatChannel> ChatClient::findPublicChannel(std::string_view name) const {
  // The map's std::less<> compares a string_view directly, so the lookup builds no temporary
  // string.
  auto it = public_.find(name);
  return it == public_.end() ? nullptr : it->second;
}

std::shared_ptr<ChatChannel> ChatClient::findPrivateChannel(std::string_view user) const {
  auto it = private_.find(user);
  return it == private_.end() ? nullptr : it->second;
}

void ChatClient::flushMessages() {
  if (!batching_) return;
  batching_ = false;
  // The batch is moved out and the members are reset before the callback, since the listener may
  // reconnect from inside it and clear batch_. The local copy keeps the spans valid until the
  // callback returns.
  Batch b = std::move(batch_);
  batch_ = {};
  listener_.messagesReceived(b.channel, b.senders, b.messages);
}

void ChatClient::received(const std::vector<uint8_t>& payload) {
  net::DecodeLimits limits;
  limits.maxDepth = 3;
  limits.maxText = Limits::kMaxWireText;
  net::Value v;
  std::string error;
  const auto* m = net::decode(payload, v, &error, limits) ? v.as<net::Array>() : nullptr;
  const auto* code = m ? net::field<int32_t>(*m, 0) : nullptr;
  if (!code) return debug(DebugLevel::Warning, "dropped a malformed packet from the chat server");
  const auto bad = [&] {
    debug(DebugLevel::Warning,
          fmt::format("dropped a malformed message {} from the chat server", *code));
  };
  const Msg kind = Msg(*code);
  const uint64_t generation = generation_;
  // Any other message first releases the waiting batch, so the listener gets its callbacks in the
  // order in which the packets arrived.
  if (kind != Msg::Messages) flushMessages();
  if (generation != generation_) return;  // the listener reconnected or disconnected

  switch (kind) {
    case Msg::Welcome: {
      const auto* name = net::field<std::string>(*m, 1);
      if (!name) return bad();
      // A Welcome that arrives after disconnect() was called must not bring the session back.
      if (state_ != ChatState::Authenticating) return;
      acceptedName_ = *name;
      // Set before the state callback, because sendRequest() tests it and a listener may subscribe
      // as soon as it sees the new state.
      welcomed_ = true;
      failures_ = 0;
      setState(ChatState::ConnectedToFrontEnd);
      if (generation == generation_ && state_ == ChatState::ConnectedToFrontEnd)
        listener_.connected();
      return;
    }
    case Msg::Refused: {
      const auto* reason = net::field<std::string>(*m, 1);
      // The text is only kept here. The server closes the connection next, and service() then uses
      // it as the reason.
      refusal_ = reason && !reason->empty() ? *reason : "refused";
      return debug(DebugLevel::Error, "the chat server refused the connection: " + refusal_);
    }
    case Msg::Subscribed: {
      std::vector<std::string> names;
      const auto* results = net::field<net::Array>(*m, 2);
      if (!texts(at(*m, 1), names) || !results || results->size() != names.size()) return bad();
      // A plain bool array is used because std::vector<bool> packs its bits and cannot be viewed
      // as a span of bool.
      auto ok = std::make_unique<bool[]>(names.size() + 1);
      for (size_t i = 0; i < names.size(); ++i) {
        const auto* b = (*results)[i].as<bool>();
        ok[i] = b && *b;
        // An existing record is kept with its messages when a channel is subscribed again. New
        // ones must exist before history packets arrive, as messages for a channel without a
        // record are dropped.
        if (ok[i] && !public_.count(names[i]))
          public_.emplace(names[i],
                          std::make_shared<ChatChannel>(names[i], false, config_.recordLimit));
      }
      return listener_.subscribed(names, std::span<const bool>(ok.get(), names.size()));
    }
    case Msg::Unsubscribed: {
      std::vector<std::string> names;
      if (!texts(at(*m, 1), names)) return bad();
      for (const std::string& n : names) public_.erase(n);
      return listener_.unsubscribed(names);
    }
    case Msg::Messages: {
      const auto* channel = net::field<std::string>(*m, 1);
      std::vector<std::string> senders, messages;
      if (!channel || !texts(at(*m, 2), senders) || !texts(at(*m, 3), messages) ||
          senders.size() != messages.size())
        return bad();
      auto record = findPublicChannel(*channel);
      if (!record) return;  // a channel left meanwhile
      // A batch holds one channel. Packets for "a", "a" and "b" in one service() lead to two
      // callbacks: one with both packets of "a", then one for "b".
      if (batching_ && batch_.channel != *channel) flushMessages();
      if (generation != generation_) return;
      batching_ = true;
      batch_.channel = *channel;
      for (size_t i = 0; i < senders.size(); ++i) {
        // The record takes its message before the strings are moved into the batch.
        record->add(senders[i], messages[i]);
        batch_.senders.push_back(std::move(senders[i]));
        batch_.messages.push_back(std::move(messages[i]));
      }
      return;
    }
    case Msg::Private: {
      const auto* sender = net::field<std::string>(*m, 1);
      const auto* target = net::field<std::string>(*m, 2);
      const auto* text = net::field<std::string>(*m, 3);
      if (!sender || !target || !text) return bad();
      // The server sends a private message to both ends. When "ala" writes to "ola", the copy at
      // "ala" is filed under "ola" and the one at "ola" under "ala", so both directions share one
      // record. It is made on the first message, without a subscription.
      const std::string channel = *sender == acceptedName_ ? *target : *sender;
      auto& record = private_[channel];
      if (!record) record = std::make_shared<ChatChannel>(channel, true, config_.recordLimit);
      record->add(*sender, *text);
      return listener_.privateMessage(*sender, *text, channel);
    }
    case Msg::Status: {
      const auto* user = net::field<std::string>(*m, 1);
      const auto* status = net::field<int32_t>(*m, 2);
      const auto* got = net::field<bool>(*m, 3);
      const auto* text = net::field<std::string>(*m, 4);
      if (!user || !status || !got) return bad();
      return listener_.statusUpdate(*user, *status, *got && text, text ? *text : std::string());
    }
    case Msg::Failed: {
      const auto* request = net::field<int32_t>(*m, 1);
      const auto* reason = net::field<std::string>(*m, 2);
      if (!request || !reason) return bad();
      return debug(DebugLevel::Warning,
                   fmt::format("chat request {} failed: {}", *request, *reason));
    }
    default:
      return bad();
  }
}

}  // namespace kostka::chat
