#pragma once
// Cleaning of texts that come from other players: what a server stores and passes on is
// valid UTF-8 without control characters, and no longer than its limit. The chat and the room
// services both clean names and texts with these.
#include <cstddef>
#include <string>
#include <string_view>

namespace kostka::net {

// Drops invalid UTF-8, control characters (C0, DEL, C1) and the bidirectional embedding and
// override marks (which could make a line read differently from what it says), then cuts the
// result to at most `maxBytes` at a character boundary.
std::string cleanText(std::string_view in, size_t maxBytes);

// cleanText, then without leading and trailing spaces: user and channel names.
std::string cleanName(std::string_view in, size_t maxBytes);

}  // namespace kostka::net
