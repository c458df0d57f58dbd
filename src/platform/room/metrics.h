#pragma once
// The room server's figures in the Prometheus text format, for `kostka server`'s /metrics.
#include <string>

#include "platform/room/server.h"

namespace kostka::room {

std::string metricsText(const ServerStats& stats);

}  // namespace kostka::room
