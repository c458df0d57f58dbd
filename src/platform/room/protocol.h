#pragma once
// The room service's wire protocol (docs/protocol.md describes every message). Each message is
// one MessagePack array, [code, fields...], encoded by platform/net/codec.h; client and server
// share these codes, enumerations and limits.
#include <cstdint>
#include <string>

namespace kostka::room {

// Raised whenever a message changes meaning; the server refuses other versions.
constexpr int32_t kProtocolVersion = 2;

enum class Msg : int32_t {
  // client -> server
  Hello = 1,
  JoinLobby = 2,
  LeaveLobby = 3,
  CreateRoom = 4,
  JoinRoom = 5,
  JoinRandom = 6,
  LeaveRoom = 7,
  SetName = 8,
  SetRoomProps = 9,
  SetPlayerProps = 10,
  SetRoomFlags = 11,
  CreateObject = 12,
  DestroyObject = 13,
  TransferOwnership = 14,
  RequestOwnership = 15,
  Call = 16,
  Stream = 17,
  TimeRequest = 18,
  Placed = 19,  // sent here by another node of the cluster: host what follows here
  // server -> client
  Welcome = 100,
  Refused = 101,
  LobbyJoined = 102,
  RoomList = 103,
  Joined = 104,
  JoinFailed = 105,
  Left = 106,
  PlayerEntered = 107,
  PlayerLeft = 108,
  MasterChanged = 109,
  RoomProps = 110,
  PlayerProps = 111,
  PlayerName = 112,
  ObjectCreated = 113,
  ObjectDestroyed = 114,
  OwnerChanged = 115,
  OwnershipRequested = 116,
  CallEvent = 117,
  StreamEvent = 118,
  Time = 119,
  Failed = 120,
  RoomFlags = 121,
  LobbyLeft = 122,
  Redirect = 123,
};

// Why a create or join was refused.
enum class JoinError : int32_t {
  None = 0,
  Full = 1,         // the room has its maximum of players
  Closed = 2,       // the room is not open for joining
  Missing = 3,      // no room of that name
  NameTaken = 4,    // a room of that name exists already
  NoMatch = 5,      // no open room with a free place has the wanted properties
  Busy = 6,         // the client is already in a room or not connected yet
  Invalid = 7,      // bad name or options
  Unavailable = 8,  // the cluster's directory is unreachable: no new rooms for now
};
const char* joinErrorName(JoinError e);

// Who gets a remote call. The buffered ones are kept by the room and replayed, in order, to
// players who join later.
enum class CallTarget : uint8_t {
  All = 0,
  Others = 1,
  AllBuffered = 2,
  OthersBuffered = 3,
  MasterClient = 4,
  Player = 5,
};

// Who may take a replicated object from its owner.
enum class OwnershipMode : uint8_t {
  Fixed = 0,     // only the owner hands it on
  Takeover = 1,  // any player may take it without asking
  Request = 2,   // others ask; the owner gets an ownership request and decides
};

// Why the server ended a connection (ENet disconnect codes; 0 is a time-out).
enum class CloseCode : uint32_t {
  HostClosed = 1,  // the other side shut down
  Goodbye = 2,     // the client disconnected
  Refused = 3,     // handshake refused (a Refused message came first)
  Kicked = 4,      // too many malformed messages
  Idle = 5,        // neither in the lobby nor in a room for too long
  Slow = 6,        // read too slowly: what was queued for it outgrew its bound
};

// View numbers: player N creates its objects in [N * kViewsPerPlayer + 1, (N + 1) *
// kViewsPerPlayer), so a creator knows the number at once and numbers never clash. Room-owned
// objects are numbered in their creator's range too.
constexpr int32_t kViewsPerPlayer = 100000;
constexpr int32_t kMaxPlayerNumber = INT32_MAX / kViewsPerPlayer - 1;

// Limits the server enforces (a message beyond them is dropped and logged).
struct Limits {
  static constexpr size_t kMaxMessageBytes = 64 * 1024;
  static constexpr size_t kMaxStreamBytes = 8 * 1024;
  static constexpr size_t kMaxNameLength = 64;  // room, player, method and template names
  static constexpr size_t kMaxTemplateLength = 128;
  static constexpr size_t kMaxVersionLength = 32;
  static constexpr size_t kMaxPropertyKeys = 256;         // keys in one room's or player's table
  static constexpr size_t kMaxPropertyBytes = 32 * 1024;  // encoded size of one such table
  static constexpr size_t kMaxArgs = 32;
  static constexpr size_t kMaxObjectsPerRoom = 20000;
  static constexpr size_t kMaxBufferedBytesPerRoom = 4 * 1024 * 1024;
  static constexpr int32_t kMaxPlayersPerRoom = 255;
  static constexpr size_t kMaxListedRooms = 1000;
  // Largest reply the server sends (a join's room state, a page of the room list): the
  // transport carries at most 128 KiB in one packet, so writes that would make a room's state
  // larger are refused.
  static constexpr size_t kMaxReplyBytes = 120 * 1024;
};

}  // namespace kostka::room
