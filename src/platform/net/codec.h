#pragma once
// The wire encoding of net::Value, on MessagePack:
//   nil, bool, text, array and map (text keys) are MessagePack's own;
//   int is a MessagePack integer (decoded only when it fits 32 bits signed);
//   float is MessagePack float 32, double is float 64 (so each keeps its type);
//   byte, Vec3 and Quat are extension types 1, 2 and 3 holding 1, 12 and 16 bytes
//   (components as little-endian IEEE floats: x, y, z[, w]).
// Anything else (binary, other extensions, integers outside 32 bits, non-text or repeated map
// keys, trailing bytes) is refused, so a decoded value is always one a writer could have sent.
//
// Decoding never trusts sizes in the input: containers grow as elements actually arrive, and
// depth, text length and element count are bounded by DecodeLimits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/value.h"

namespace kostka::net {

enum : int8_t { kExtByte = 1, kExtVec3 = 2, kExtQuat = 3 };

struct DecodeLimits {
  size_t maxDepth = 16;        // nested arrays and tables
  size_t maxText = 64 * 1024;  // bytes of one text
  size_t maxElements = 65536;  // values in total
};

// Appends the encoding of `v` to `out`.
void encode(const Value& v, std::vector<uint8_t>& out);
std::vector<uint8_t> encode(const Value& v);

// Decodes exactly one value filling all of [data, data + size). On failure returns false and,
// when `error` is given, says why.
bool decode(const uint8_t* data, size_t size, Value& out, std::string* error = nullptr,
            const DecodeLimits& limits = {});
inline bool decode(const std::vector<uint8_t>& bytes, Value& out, std::string* error = nullptr,
                   const DecodeLimits& limits = {}) {
  return decode(bytes.data(), bytes.size(), out, error, limits);
}

// Typed access to the fields of a decoded message (an array): nullptr when the field is
// missing or of another kind.
template <class T>
const T* field(const Array& message, size_t index) {
  return index < message.size() ? message[index].as<T>() : nullptr;
}

}  // namespace kostka::net
