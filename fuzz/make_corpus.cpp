// Writes seed inputs for the fuzz targets: real protocol messages, so the fuzzer starts from
// a handshake, a room, objects, calls and streams rather than from nothing.
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/room/wire.h"

using namespace kostka;
using namespace kostka::room;
using Bytes = std::vector<uint8_t>;

namespace {

void record(Bytes& out, uint8_t who, const Bytes& msg) {
  // The length has to fit one byte, so a longer message is left out whole. Cut to eight bits, a
  // size of 300 would be stored as 44 and the reader would take the remaining bytes for new
  // records.
  if (msg.size() > 255) return;
  out.push_back(who);
  out.push_back(uint8_t(msg.size()));
  out.insert(out.end(), msg.begin(), msg.end());
}

void write(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "corpus";
  std::filesystem::create_directories(dir / "value_decoder");
  std::filesystem::create_directories(dir / "room_messages");

  // These props go both into the room's options and into the JoinRandom message, so the second
  // peer asks for a room like the one the first peer created.
  net::Table props;
  props.emplace("m", "0");
  props.emplace("c", 0.0f);
  net::Table options;
  options.emplace("maxPlayers", int32_t(8));
  options.emplace("props", props);
  options.emplace("lobbyKeys", net::Array{net::Value("m"), net::Value("c")});

  Bytes game;
  record(game, 0, wire::make(Msg::Hello, kProtocolVersion, "v4.2", "a"));
  record(game, 0, wire::make(Msg::CreateRoom, "room1", options));
  record(game, 1, wire::make(Msg::Hello, kProtocolVersion, "v4.2", "b"));
  record(game, 1, wire::make(Msg::JoinLobby));
  record(game, 1, wire::make(Msg::JoinRandom, props, int32_t(0), net::Value()));
  // The later Call, Stream, TransferOwnership and DestroyObject records name the ids created here,
  // so they must stay after the two creations.
  record(game, 0,
         wire::make(Msg::CreateObject, int32_t(100001), "car", Vec3{1, 2, 3}, Quat{},
                    net::Value(uint8_t(0)), net::Array{}, true, net::Value(uint8_t(1))));
  record(game, 1,
         wire::make(Msg::CreateObject, int32_t(200001), "glownaPostac-Multiplayer", Vec3{}, Quat{},
                    net::Value(uint8_t(0)), net::Array{}, false, net::Value(uint8_t(1))));
  record(game, 1,
         wire::make(Msg::Call, int32_t(100001), "allowIn", net::Value(uint8_t(2)), int32_t(0),
                    net::Array{net::Value(false), net::Value(int32_t(200001))}));
  // 0x41 is peer 1 with bit 0x40 set; the room_messages target masks the peer with 3 and passes
  // that bit to feed as an argument of its own.
  record(game, 0x41,
         wire::make(Msg::Stream, int32_t(200001),
                    net::Array{net::Value(int32_t(3)), net::Value("nick")}));
  record(game, 1, wire::make(Msg::TransferOwnership, int32_t(100001), int32_t(2)));
  record(game, 0, wire::make(Msg::SetRoomProps, props, net::Value()));
  record(game, 1, wire::make(Msg::SetPlayerProps, props, props));
  record(game, 1, wire::make(Msg::DestroyObject, int32_t(100001)));
  record(game, 2, wire::make(Msg::Hello, kProtocolVersion, "v4.2", "c"));
  record(game, 2, wire::make(Msg::JoinRoom, "room1", net::Value()));
  // The target drops peer 0x80 & 3 = 0. It steps over two bytes before it tests the top bit, so
  // the zero that follows keeps the next record aligned.
  game.push_back(0x80);  // a leaves
  game.push_back(0);
  write(dir / "room_messages" / "game", game);

  int i = 0;
  // Each message is written without its two header bytes, because the value decoder takes bare
  // bytes. A length of 5 at offset 0 puts the next record at 7; the closing disconnect pair gives
  // an empty file.
  for (size_t at = 0; at + 2 <= game.size(); at += 2 + game[at + 1]) {
    Bytes one(game.begin() + long(at) + 2, game.begin() + long(at) + 2 + game[at + 1]);
    write(dir / "value_decoder" / ("msg" + std::to_string(i++)), one);
  }
  return 0;
}
