#pragma once
// Building protocol messages: wire::make(Msg::Joined, name, number, ...) encodes
// [code, fields...] in one go.
#include <cstdint>
#include <vector>

#include "platform/net/codec.h"
#include "platform/room/protocol.h"

namespace kostka::room::wire {

// An array of values (GCC warns falsely about tables inside braced lists, so no initializer_list).
template <class... A>
net::Array array(A&&... items) {
  net::Array a;
  a.reserve(sizeof...(A));
  (a.emplace_back(net::Value(std::forward<A>(items))), ...);
  return a;
}

template <class... A>
std::vector<uint8_t> make(Msg code, A&&... fields) {
  net::Array a;
  a.reserve(1 + sizeof...(A));
  a.emplace_back(int32_t(code));
  (a.emplace_back(net::Value(std::forward<A>(fields))), ...);
  return net::encode(net::Value(std::move(a)));
}

}  // namespace kostka::room::wire
