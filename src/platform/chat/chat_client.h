#pragma once
// ChatClient: the game's connection to the chat service. Made with a listener, it connects
// with an application identifier, version and user name, and is serviced once per frame on the
// main thread: service() never blocks, and the listener is called back from inside it (the
// state-changed callback also from connect() and disconnect(), as the state changes there).
//
//   chat::ChatClient client(listener);              // server address from settings
//   client.connect(chat::configuredAppId(), "1.0", "ala");
//   every frame: client.service();
//   listener.connected(): client.subscribe({"room1"}, 0); client.setOnlineStatus(status::Online);
//   client.publish("room1", "hello");               // every subscriber gets it, the sender too
//
// Connection states: Uninitialized -> ConnectingToFrontEnd (the transport is being set up;
// after failed attempts it waits a little before trying again) -> Authenticating (greeting
// sent) -> ConnectedToFrontEnd (chatting) -> Disconnecting -> Disconnected. A refusal, a lost
// connection or a time-out leads to Disconnected; disconnectCause() and disconnectReason() say
// why the last connection ended (until the next one ends). Subscriptions end with the
// connection.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chat/chat_channel.h"
#include "platform/chat/protocol.h"

namespace kostka::net {
class Host;
struct NetEvent;
}  // namespace kostka::net

namespace kostka::chat {

class ChatServer;

enum class ChatState {
  Uninitialized,
  ConnectingToFrontEnd,
  Authenticating,
  ConnectedToFrontEnd,
  Disconnecting,
  Disconnected,
};
const char* stateName(ChatState state);

enum class DebugLevel { Error, Warning, Info };

enum class ChatTransport { Udp };

enum class DisconnectCause {
  None,
  ClientDisconnect,  // disconnect() was called
  ServerClosed,      // the server shut down
  Refused,           // the server refused the greeting (see disconnectReason())
  Kicked,            // the server dropped the client
  TimedOut,          // the server stopped answering, or never answered
  ConnectFailed,     // the address could not be used
};

// The callbacks. Every one has an empty default; override what is needed.
class ChatListener {
 public:
  virtual ~ChatListener() = default;
  virtual void connected() {}
  virtual void disconnected() {}
  virtual void stateChanged(ChatState /*state*/) {}
  // results[i] says whether channels[i] was subscribed.
  virtual void subscribed(std::span<const std::string> /*channels*/,
                          std::span<const bool> /*results*/) {}
  virtual void unsubscribed(std::span<const std::string> /*channels*/) {}
  // Messages that arrived together for one channel, already added to its record;
  // senders[i] sent messages[i].
  virtual void messagesReceived(std::string_view /*channel*/,
                                std::span<const std::string> /*senders*/,
                                std::span<const std::string> /*messages*/) {}
  // `channel` is the private channel: the other user's name.
  virtual void privateMessage(std::string_view /*sender*/, std::string_view /*message*/,
                              std::string_view /*channel*/) {}
  virtual void statusUpdate(std::string_view /*user*/, int32_t /*status*/, bool /*gotMessage*/,
                            std::string_view /*message*/) {}
  virtual void debugOutput(DebugLevel /*level*/, std::string_view /*text*/) {}
};

struct ChatClientConfig {
  // The server; empty: the embedded default, a server inside this process on loopback
  // (or the one already serving that port).
  std::string address;
  uint16_t port = 0;
  uint32_t timeoutMs = 10000;  // no answer for this long ends the connection
  size_t recordLimit = 100;    // messages kept in each local channel record

  // From the settings "chat.server" ("host" or "host:port"; empty: embedded) and "chat.port".
  static ChatClientConfig fromSettings();
};

// The application identifier this game uses (the setting "chat.appId").
std::string configuredAppId();

class ChatClient {
 public:
  using Channels = std::map<std::string, std::shared_ptr<ChatChannel>, std::less<>>;

  explicit ChatClient(ChatListener& listener, ChatTransport transport = ChatTransport::Udp,
                      ChatClientConfig config = ChatClientConfig::fromSettings());
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  // Starts connecting; false when already connecting or connected.
  bool connect(std::string_view appId, std::string_view appVersion, std::string_view userName);
  // Sends what is queued, handles what arrived and calls the listener. Never blocks.
  void service();
  // Leaves the service; the Disconnected state follows in a later service().
  void disconnect();

  ChatState state() const { return state_; }
  bool canChat() const { return state_ == ChatState::ConnectedToFrontEnd; }
  // The user name as the server accepted it (cleaned), once connected.
  const std::string& userName() const { return acceptedName_; }
  DisconnectCause disconnectCause() const { return cause_; }
  const std::string& disconnectReason() const { return reason_; }

  // Requests; each returns false (and sends nothing) when not connected. `history` is how
  // many of the channel's last messages to receive on subscribing (-1: all it keeps).
  bool subscribe(const std::vector<std::string>& channels, int32_t history = 0);
  bool unsubscribe(const std::vector<std::string>& channels);
  // Channels need no subscription to be published to, but only subscribers receive.
  bool publish(std::string_view channel, std::string_view message);
  bool sendPrivateMessage(std::string_view user, std::string_view message);
  // The own online status (see protocol.h: status::Online, ...); without a message the last
  // one stays.
  bool setOnlineStatus(int32_t status);
  bool setOnlineStatus(int32_t status, std::string_view message);

  // The subscribed public channels and the private ones, by name. A record stays valid for
  // whoever holds it after the channel is left.
  const Channels& publicChannels() const { return public_; }
  const Channels& privateChannels() const { return private_; }
  std::shared_ptr<ChatChannel> findPublicChannel(std::string_view name) const;
  std::shared_ptr<ChatChannel> findPrivateChannel(std::string_view user) const;

 private:
  void setState(ChatState state);
  void startTransport();
  void dropTransport();
  void closed(DisconnectCause cause, std::string reason);
  bool sendRequest(const std::vector<uint8_t>& bytes);
  void received(const std::vector<uint8_t>& payload);
  void flushMessages();
  void debug(DebugLevel level, std::string text);

  ChatListener& listener_;
  ChatClientConfig config_;
  std::unique_ptr<net::Host> host_;
  std::shared_ptr<ChatServer> embedded_;
  uint32_t peer_ = 0;
  ChatState state_ = ChatState::Uninitialized;
  std::string appId_, appVersion_, userName_, acceptedName_;
  DisconnectCause cause_ = DisconnectCause::None;  // of the last connection that ended
  std::string reason_;
  std::string refusal_;  // the server's reason, when it refused this connection
  bool welcomed_ = false;
  bool startPending_ = false;   // the transport starts at a service() after retryAt_
  bool closedPending_ = false;  // Disconnected is reported at the next service()
  int failures_ = 0;            // attempts in a row that never reached the chat
  double retryAt_ = 0;
  double authStartedAt_ = 0;
  uint64_t generation_ = 0;  // counts connections, so events of an old one are dropped
  Channels public_, private_;
  // Messages of one channel that arrived together, reported in one callback.
  struct Batch {
    std::string channel;
    std::vector<std::string> senders, messages;
  };
  Batch batch_;
  bool batching_ = false;
};

}  // namespace kostka::chat
