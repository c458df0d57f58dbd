// Any bytes into the value decoder: it must refuse or decode without fault, and what it
// decodes must encode and decode back to the same value.
#include <cstdint>
#include <cstdlib>

#include "platform/net/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kostka::net::Value v;
  if (!kostka::net::decode(data, size, v)) return 0;
  kostka::net::Value again;
  if (!kostka::net::decode(kostka::net::encode(v), again) || !(again == v)) {
    // NaNs compare unequal to themselves; everything else must round-trip.
    if (v.describe() != again.describe()) std::abort();
  }
  return 0;
}
