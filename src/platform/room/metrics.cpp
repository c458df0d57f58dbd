/*
 * Renders one snapshot of the server's figures as Prometheus text. metricsText builds a single
 * string and passes it down to metric, which appends the HELP, TYPE and sample lines of one figure
 * as a block. Nothing is kept between calls, so the result depends on the argument alone.
 */
#include "platform/room/metrics.h"

#include <fmt/format.h>

namespace kostka::room {
namespace {

void metric(std::string& out, const char* name, const char* type, const char* help,
            uint64_t value) {
  // The name goes in three times, hence the numbered arguments. The help text is inserted
  // unescaped, so it must hold no line break.
  out += fmt::format("# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help, type, value);
}

}  // namespace

std::string metricsText(const ServerStats& s) {
  std::string out;
  metric(out, "kostka_room_rooms", "gauge", "Rooms open.", s.rooms);
  metric(out, "kostka_room_players", "gauge", "Players in rooms.", s.players);
  metric(out, "kostka_room_connections", "gauge", "Connections, in rooms or not.", s.peers);
  metric(out, "kostka_room_messages_received_total", "counter", "Messages accepted.", s.received);
  metric(out, "kostka_room_messages_sent_total", "counter",
         "Messages sent (a broadcast counts once per receiver).", s.sent);
  metric(out, "kostka_room_messages_dropped_total", "counter",
         "Messages dropped: malformed, forbidden or over the rate.", s.dropped);
  metric(out, "kostka_room_memory_bytes", "gauge",
         "Bytes kept for players: objects, buffered calls, properties, queues.", s.memoryBytes);
  metric(out, "kostka_room_queued_bytes", "gauge",
         "Of those, bytes queued for peers (not sent yet, or not acknowledged).", s.queuedBytes);
  metric(out, "kostka_room_memory_limit_bytes", "gauge", "The most the server keeps for players.",
         s.memoryLimit);
  // Adding 0.5 makes the cast round to the nearest microsecond: 0.001 s becomes 1000.5, then 1000.
  metric(out, "kostka_room_pass_microseconds", "gauge",
         "The longest time a worker leaves between its passes now (busy workers stretch them).",
         uint64_t(s.passSeconds * 1e6 + 0.5));
  return out;
}

}  // namespace kostka::room
