// The room service's WebSocket way in (the browser's): each worker's host takes the
// connections the web gate routes to "room" with the worker's port, so a redirect to a worker
// works the same over WebSocket.
#include "platform/net/web_gate.h"
#include "platform/room/server.h"
#include "platform/room/server_impl.h"

namespace kostka::room {

void RoomServer::acceptWebSockets(net::WebGate& gate) {
  for (auto& w : workers_) w->host->acceptWebSockets(gate.route("room", w->host->port()));
}

}  // namespace kostka::room
