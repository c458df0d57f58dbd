// Byte streams into the room server's message handling, as three made-up peers. The input is
// a list of records: [peer and channel byte][length byte][length bytes of message]. A peer
// byte with its top bit set makes that peer disconnect. Seeds in fuzz/corpus/ start from real
// messages, so the fuzzer quickly gets into rooms, objects and calls.
#include <cstdint>
#include <memory>

#include "engine/log.h"
#include "platform/room/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One server for the whole run: every input ends with its peers gone, which empties it.
  static std::unique_ptr<kostka::room::RoomServer> server = [] {
    kostka::log::setQuiet(true);
    kostka::room::ServerOptions options;
    options.appVersion = "v4.2";
    options.maxPeers = 4;
    return kostka::room::RoomServer::create(options);
  }();
  if (!server) return 0;
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t who = data[i];
    const size_t n = data[i + 1];
    i += 2;
    if (who & 0x80) {
      server->dropFed(who & 3);
      continue;
    }
    if (i + n > size) break;
    server->feed(who & 3, (who & 0x40) != 0, data + i, n);
    i += n;
  }
  for (uint32_t p = 0; p < 4; ++p) server->dropFed(p);
  if (server->stats().rooms != 0) __builtin_trap();  // a room outlived all its players
  return 0;
}
