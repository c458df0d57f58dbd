/*
 * Runs the connection side of a room client: it opens a transport host, sends the hello, feeds
 * incoming messages to handle() and keeps asking for the server's time. Progress happens inside
 * service(), which the owner has to call again and again; connect() merely starts an attempt.
 * state_ steers what is allowed and how an ending is reported. Once a host is open, its end goes
 * through closed(), which clears the connection and room state before it tells the listener.
 */
#include "platform/room/client.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"
#include "platform/room/client_internal.h"
#include "platform/room/messages.h"
#include "platform/room/server.h"

namespace kostka::room {

const char* connectionStateName(ConnectionState s) {
  switch (s) {
    case ConnectionState::Disconnected:
      return "Disconnected";
    case ConnectionState::Connecting:
      return "Connecting";
    case ConnectionState::InitializingApplication:
      return "InitializingApplication";
    case ConnectionState::Connected:
      return "Connected";
    case ConnectionState::Disconnecting:
      return "Disconnecting";
  }
  return "?";
}

const char* clientStateName(ClientState s) {
  switch (s) {
    case ClientState::Disconnected:
      return "Disconnected";
    case ClientState::Connecting:
      return "Connecting";
    case ClientState::InitializingApplication:
      return "InitializingApplication";
    case ClientState::ConnectedToMaster:
      return "ConnectedToMaster";
    case ClientState::JoiningLobby:
      return "JoiningLobby";
    case ClientState::JoinedLobby:
      return "JoinedLobby";
    case ClientState::Joining:
      return "Joining";
    case ClientState::Joined:
      return "Joined";
    case ClientState::Leaving:
      return "Leaving";
    case ClientState::Disconnecting:
      return "Disconnecting";
  }
  return "?";
}

RoomClient::RoomClient(RoomListener* listener) : listener_(listener) {}
RoomClient::~RoomClient() = default;

// offset_ is measured against this clock, so it must stay the same one for the whole connection.
double RoomClient::localSeconds() const {
  return clock_ ? clock_() : steadySeconds();
}

// A clock apart from localSeconds(), so the limit on an attempt can be timed independently of the
// client's own time.
double RoomClient::attemptSeconds() const {
  return attempt_.clock ? attempt_.clock() : steadySeconds();
}

// The transport has had no answer within the limit (redirects start a new attempt).
bool RoomClient::attemptRunOut() const {
  // A limit of 0 turns this off. With 5 seconds and a start at 100 it becomes true from 105 on,
  // and only while no connection exists yet.
  return state_ == ClientState::Connecting && attempt_.seconds > 0 &&
         attemptSeconds() - attemptStarted_ >= attempt_.seconds;
}

ConnectionState RoomClient::connectionState() const {
  switch (state_) {
    case ClientState::Disconnected:
      return ConnectionState::Disconnected;
    case ClientState::Connecting:
      return ConnectionState::Connecting;
    case ClientState::InitializingApplication:
      return ConnectionState::InitializingApplication;
    case ClientState::Disconnecting:
      return ConnectionState::Disconnecting;
    // The lobby and room states, joining and leaving included, all count as connected.
    default:
      return ConnectionState::Connected;
  }
}

// ---- connection

bool RoomClient::openHost(const std::string& address, uint16_t port, uint32_t timeoutMs,
                          std::string& error) {
  net::HostConfig cfg;
  cfg.service = "room";
  cfg.timeoutMs = timeoutMs;
  cfg.maxPacketSize = 4 * Limits::kMaxMessageBytes;  // a long room list comes in one packet
  cfg.maxWaitingData = 16 * Limits::kMaxMessageBytes;
  host_ = net::Host::create(cfg, &error);
  // The protocol version travels as the connect data, so the server has it before the first
  // message.
  if (host_) peer_ = host_->connect(address, port, uint32_t(kProtocolVersion), &error);
  if (host_ && peer_) return true;
  // Either both host_ and peer_ are set or neither is; other methods test host_ alone.
  host_.reset();
  peer_ = 0;
  return false;
}

// True means that the attempt has begun; its outcome reaches the listener from service(). Refused
// unless the client is fully disconnected.
bool RoomClient::connect(const ConnectOptions& options) {
  if (state_ != ClientState::Disconnected) return false;
  std::string error;
  timeoutMs_ = options.timeoutMs;
  if (!openHost(options.address, options.port, options.timeoutMs, error)) {
    lastError_ = "cannot connect to the room service: " + error;
    log::warning("room client: {}", lastError_);
    if (listener_) listener_->connectionFailed(lastError_);
    return false;
  }
  target_ = fmt::format("{}:{}", options.address, options.port);
  nodeAddress_ = target_;
  address_ = options.address;
  appVersion_ = options.appVersion;
  clock_ = options.clock;
  attempt_ = options.attempt;
  // Has to follow attempt_, whose clock attemptSeconds() reads.
  attemptStarted_ = attemptSeconds();
  nextTimeRequest_ = 0;
  if (!options.playerName.empty()) name_ = cleanName(options.playerName);
  // An old text left here would later be taken for the server's reason when the connection ends.
  lastError_.clear();
  state_ = ClientState::Connecting;
  return true;
}

bool RoomClient::connectUsingSettings(const std::string& appVersion,
                                      const std::string& playerName) {
  ConnectOptions o;
  o.appVersion = appVersion;
  o.playerName = playerName;
  o.attempt = settingsAttempt_;
  o.address = settings::get("room.server", "");
  if (o.address.empty()) {
    // The embedded server takes the room port, so a second game on this machine finds the
    // first one's rooms: when the port is taken, that game's server is the one to join.
    ServerOptions so;
    so.appVersion = appVersion;
    so.templates = wireTemplates();
    so.port = uint16_t(settings::getInt("room.port", 7650));
    EmbeddedServer e = startEmbeddedServer(so);
    o.address = "127.0.0.1";
    o.port = e.port;
    // Port 0 means the embedded server did not start.
    if (e.port == 0) {
      log::info("room client: port {} is taken ({}); joining the room service there", so.port,
                e.error);
      o.port = so.port;
    }
  } else {
    // "host:port" names its own port; a bare host uses room.port.
    o.port = uint16_t(settings::getInt("room.port", 7650));
    const size_t colon = o.address.rfind(':');
    if (colon != std::string::npos && o.address.find(':') == colon) {
      const std::string port = o.address.substr(colon + 1);
      // Length and digits are checked before std::stoi, which would throw on other text; five
      // digits give at most 99999. A port that fails these tests leaves the address as written and
      // the configured port in use.
      if (!port.empty() && port.size() <= 5 &&
          port.find_first_not_of("0123456789") == std::string::npos && std::stoi(port) > 0 &&
          std::stoi(port) <= 65535) {
        o.port = uint16_t(std::stoi(port));
        o.address.resize(colon);
      }
    }
  }
  return connect(o);
}

// Without a configured server this calls startEmbeddedServer() as well. An empty result means it
// has no HTTP port.
std::string RoomClient::healthUrlUsingSettings(const std::string& appVersion) {
  const std::string server = settings::get("room.server", "");
  if (!server.empty())
    return fmt::format("http://{}:{}/health", server, settings::getInt("room.http_port", 7652));
  ServerOptions so;
  so.appVersion = appVersion;
  so.templates = wireTemplates();
  const EmbeddedServer e = startEmbeddedServer(so);
  return e.httpPort == 0 ? std::string() : fmt::format("http://127.0.0.1:{}/health", e.httpPort);
}

void RoomClient::disconnect() {
  if (!host_ || state_ == ClientState::Disconnecting || state_ == ClientState::Disconnected) return;
  if (state_ == ClientState::Connecting) {
    // There is no peer yet to say goodbye to, so this ends at once, and the listener hears
    // connectionFailed.
    closed("disconnected before the connection was made", false);
    return;
  }
  host_->disconnect(peer_, uint32_t(CloseCode::Goodbye));
  // Sends the goodbye now rather than at the next service(), which will later receive the
  // Disconnected event and finish in closed().
  host_->flush();
  state_ = ClientState::Disconnecting;
}

void RoomClient::closed(const std::string& reason, bool failedToConnect) {
  // Read before state_ is overwritten, as it decides which callback the listener gets.
  const bool wasConnecting = state_ == ClientState::Connecting;
  redirecting_ = false;
  pendingJoin_.clear();
  host_.reset();
  peer_ = 0;
  state_ = ClientState::Disconnected;
  resetRoom();
  roomList_.clear();
  roomPages_.clear();
  samples_.clear();
  synced_ = false;
  timeRequests_ = 0;
  lastError_ = reason;
  // The callbacks come last, when the client is fully reset, so the listener may call connect()
  // from inside them.
  if (!listener_) return;
  if (failedToConnect || wasConnecting)
    listener_->connectionFailed(reason);
  else
    listener_->disconnected(reason);
}

void RoomClient::service() {
  // Calls to "all" that we sent run here too, in the order they were made.
  if (!localCalls_.empty()) {
    // Swapped out because a callback may make new calls; those land in the emptied list and run at
    // the next service(). Room and view are checked again for each call, as an earlier one may
    // have left or removed them.
    std::vector<LocalCall> calls;
    calls.swap(localCalls_);
    for (LocalCall& c : calls)
      if (inRoom() && viewStore_.count(c.view) && listener_)
        listener_->remoteCall(c.view, c.method, c.args, CallInfo{localNumber_, c.time});
  }
  if (!host_) return;
  std::vector<net::NetEvent> events;
  host_->service(events, 0);
  // Checked only when nothing arrived, so an answer that comes just at the limit still counts.
  if (events.empty() && attemptRunOut()) {
    log::info("room client: no answer from the room service in {} s; this attempt is given up",
              attempt_.seconds);
    closed("cannot reach the room service at " + target_, true);
    return;
  }
  for (net::NetEvent& e : events) {
    if (!host_) break;  // a callback disconnected us
    switch (e.type) {
      case net::NetEvent::Type::Connected:
        state_ = ClientState::InitializingApplication;
        // Goes out before anything else, so the server knows the version and name first.
        sendReliable(msg::Hello{kProtocolVersion, appVersion_, name_});
        break;
      case net::NetEvent::Type::Disconnected: {
        std::string reason;
        if (!lastError_.empty())
          reason = lastError_;  // the server said why (refused)
        else if (state_ == ClientState::Connecting)
          reason = "cannot reach the room service at " + target_;
        else if (state_ == ClientState::Disconnecting)
          reason = "disconnected";
        else if (e.timedOut)
          reason = "the room service stopped answering";
        else
          reason = "the room service closed the connection";
        // An ending before the server accepted the hello is reported as a failed connection, not
        // as a lost one.
        const bool refused = state_ == ClientState::InitializingApplication;
        closed(reason, refused);
        return;  // the rest came from a connection that is gone
      }
      case net::NetEvent::Type::Received: {
        Value message;
        std::string why;
        // Counts undecodable messages too.
        ++handled_;
        if (!net::decode(e.payload, message, &why)) {
          log::warning("room client: dropped an undecodable message: {}", why);
          break;
        }
        handle(message);
        break;
      }
    }
  }
  // host_ is tested again because handling a message may have closed the connection.
  if (host_ && connectionState() == ConnectionState::Connected &&
      localSeconds() >= nextTimeRequest_)
    requestTime();
  // Sends what the callbacks and handlers above queued, without waiting for the next call.
  if (host_) host_->flush();
}

void RoomClient::requestTime() {
  // A few quick samples at first, then one now and then to follow drift.
  ++timeRequests_;
  // The count is raised first, so requests one to four are followed after 0.2 s and the fifth
  // after 5 s: five samples within about 0.8 s, then one every 5 s.
  nextTimeRequest_ = localSeconds() + (timeRequests_ < 5 ? 0.2 : 5.0);
  sendReliable(msg::TimeRequest{localSeconds()});
}

// 0 until the first synchronisation; after that, a local 12.5 with an offset of 100 gives 112.5.
double RoomClient::time() const {
  return synced_ ? localSeconds() + offset_ : 0.0;
}

bool RoomClient::sendReliable(const std::vector<uint8_t>& bytes) {
  if (!host_ || !host_->send(peer_, net::Channel::Reliable, bytes)) return false;
  // Counts only messages the transport accepted.
  ++sent_;
  return true;
}

void RoomClient::flush() {
  if (host_) host_->flush();
}

int RoomClient::socketHandle() const {
  return host_ ? host_->socketHandle() : -1;
}

bool RoomClient::transportQuiet() const {
  // Without a host nothing can be under way, so that counts as quiet.
  return !host_ || host_->quiet();
}

}  // namespace kostka::room
