#pragma once
// The chat service's wire protocol (docs/chat.md describes every message). Each message is one
// MessagePack array, [code, fields...], encoded by platform/net/codec.h and sent on the reliable
// channel; client and server share these codes, status codes and limits.
#include <cstddef>
#include <cstdint>

namespace kostka::chat {

// Raised whenever a message changes meaning; the server refuses other versions.
constexpr int32_t kProtocolVersion = 1;

// The port when the setting "chat.port" is missing (the room service's is one below).
constexpr uint16_t kDefaultPort = 7651;

enum class Msg : int32_t {
  // client -> server
  Hello = 1,           // [1, protocol, appId, appVersion, userName]
  Subscribe = 2,       // [2, [channel...], history]
  Unsubscribe = 3,     // [3, [channel...]]
  Publish = 4,         // [4, channel, message]
  PrivateMessage = 5,  // [5, target user, message]
  SetStatus = 6,       // [6, status, message or nil]
  // server -> client
  Welcome = 100,       // [100, user name as accepted, message byte limit]
  Refused = 101,       // [101, reason]
  Subscribed = 102,    // [102, [channel...], [ok...]]
  Unsubscribed = 103,  // [103, [channel...]]
  Messages = 104,      // [104, channel, [sender...], [message...]]
  Private = 105,       // [105, sender, target, message]
  Status = 106,        // [106, user, status, gotMessage, message or nil]
  Failed = 107,        // [107, request code, reason]
};

// Online status codes. Others see Invisible as Offline; codes up to kMaxStatus are the
// application's own.
namespace status {
constexpr int32_t Offline = 0;
constexpr int32_t Invisible = 1;
constexpr int32_t Online = 2;
constexpr int32_t Away = 3;
constexpr int32_t DoNotDisturb = 4;
constexpr int32_t LookingForGame = 5;
constexpr int32_t Playing = 6;
constexpr int32_t kMaxStatus = 99;
}  // namespace status

// Why a connection ended (ENet disconnect codes; 0 is a time-out).
enum class CloseCode : uint32_t {
  HostClosed = 1,  // the other side shut down
  Goodbye = 2,     // the client disconnected
  Refused = 3,     // handshake refused (a Refused message came first)
  Kicked = 4,      // too many malformed messages, or no greeting in time
};

// Limits the server enforces. Texts longer than their limit are cut at a character boundary;
// a message that breaks the others is dropped and logged.
struct Limits {
  static constexpr size_t kMaxPacketBytes = 16 * 1024;
  static constexpr size_t kMaxWireText = 4 * 1024;  // any one text in a packet
  static constexpr size_t kMaxMessageBytes = 500;   // a published or private message
  static constexpr size_t kMaxUserNameBytes = 32;
  static constexpr size_t kMaxChannelNameBytes = 64;
  static constexpr size_t kMaxAppIdBytes = 64;
  static constexpr size_t kMaxAppVersionBytes = 32;
  static constexpr size_t kMaxStatusMessageBytes = 128;
  static constexpr size_t kMaxChannelsPerRequest = 32;
};

}  // namespace kostka::chat
