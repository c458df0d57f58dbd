#pragma once
// Headless game clients for the room service: each bot goes through the lobby as a player
// does (connects with the game version, joins the lobby, joins a random room of its mode or
// creates one with the game's room options), creates its networked character and then plays
// the match's traffic: the character's replication stream at a fixed rate, a hit on another
// player's character once a second, and the kill flow that follows a death (the death call to
// the others, buffered, their stats call to the killer, the score in the room properties).
//
// The bots know no game: every name and value that crosses the wire comes from a BotGame,
// which the kostka executable fills from the game's own wire module. The bots count what they
// send against what the others receive and measure the stream's relay latency at the
// receiving client (each stream carries the game's values followed by the sender's index, a
// sequence number and the send time, which game clients do not read), and the join latency
// from the join request to being in the room, direct and through a redirect to another node.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net/value.h"
#include "platform/room/client.h"

namespace kostka::room {

// What one bot is, for the game's stream and properties.
struct BotState {
  int index = 0;
  std::string name;
  std::string mode;
  int team = 0;       // 0 red, 1 blue: the odd or even count of players when it came in
  int animation = 0;  // the game's animation index (idle, running, firing)
};

struct BotGame {
  std::string appVersion;
  std::string characterTemplate;
  std::string modeKey;  // the room property holding the mode
  std::function<RoomOptions(const std::string& mode)> roomOptions;
  std::string roomNamePrefix;  // new rooms: the prefix and a number
  // The character's stream values (observed components in order) and their types, which
  // the receivers check.
  std::function<net::Array(const BotState&)> stream;
  std::vector<net::ValueKind> streamKinds;
  std::vector<int> animations;  // the animation indices a bot cycles through
  // The player property set on entering (the team), as a table.
  std::function<net::Table(const BotState&)> playerProperties;
  // Remote calls: a hit to the owner of the hit character (argument: the hitter's player
  // number), the death to the others (buffered; argument: the killer's number), and the
  // stats call each other client sends to the killer on the dead character.
  std::string hitCall, deathCall, statsCall;
  // The room properties a death changes, from the current table (empty: none).
  std::function<net::Table(const net::Table& room, const BotState& dead, const std::string& killer)>
      scoreChange;
};

struct BotOptions {
  std::string server;  // HOST:PORT of any node
  int bots = 16;
  std::string mode = "1";
  double seconds = 10;
  double hz = 10;         // stream messages per bot per second
  double hitsHz = 1;      // hits per bot per second
  double joinRate = 200;  // bots starting their lobby flow per second
  int threads = 0;        // client threads (of each process); 0: from the number of cores
  // Processes the bots are spread over (a share each, the join rate shared too); their
  // figures are merged, so the percentiles are of every sample.
  int procs = 1;
  bool quiet = false;  // no progress lines
};

struct JoinTimes {
  int count = 0;
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
};

struct BotResult {
  int rooms = 0;    // rooms the bots ended up in
  int players = 0;  // bots in a room with their character when the measurement began
  double deliveredPerSecond = 0;
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
  uint64_t sent = 0, delivered = 0, expected = 0;
  uint64_t lost = 0, misdelivered = 0, outOfOrder = 0, failures = 0;
  uint64_t deaths = 0;  // bots killed by the others' hits
  JoinTimes direct, redirected;
  std::map<std::string, int> nodes;  // players by the node (HOST:PORT) they played on
  uint64_t errors() const { return lost + misdelivered + outOfOrder + failures; }
  // The load generator's summary line, with the join figures and the nodes after its keys.
  std::string json() const;
};

BotResult runBots(const BotGame& game, const BotOptions& options);

}  // namespace kostka::room
