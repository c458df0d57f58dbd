#include "platform/net/text.h"

#include <algorithm>
#include <cstdint>

namespace kostka::net {
namespace {

// Length of the UTF-8 sequence at `s[i]` and its code point; 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t decodeOne(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
  const uint8_t c = b(0);
  size_t len = 0;
  uint32_t min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool dropped(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp >= 0x202A && cp <= 0x202E) return true;
  if (cp >= 0x2066 && cp <= 0x2069) return true;
  return false;
}

}  // namespace

std::string cleanText(std::string_view in, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(in.size(), maxBytes));
  size_t i = 0;
  while (i < in.size()) {
    uint32_t cp = 0;
    const size_t len = decodeOne(in, i, cp);
    if (len == 0) {
      ++i;  // skip one byte of a broken sequence and look again
      continue;
    }
    if (!dropped(cp)) {
      if (out.size() + len > maxBytes) break;
      out.append(in.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string cleanName(std::string_view in, size_t maxBytes) {
  // Clean first (so removed characters do not hide spaces), trim, then cut.
  std::string s = cleanText(in, in.size());
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::string cut = cleanText(std::string_view(s).substr(first), maxBytes);
  cut.erase(cut.find_last_not_of(' ') + 1);
  return cut;
}

}  // namespace kostka::net
