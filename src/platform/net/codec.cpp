/*
 * Turns a Value into MessagePack bytes and back, keeping each kind distinct. Encoding walks the
 * value recursively and writes through a sink that appends to the caller's vector. Decoding lets
 * the msgpack parser call a Builder, which keeps one frame per open array or table and hands each
 * finished value to the frame below, until the outermost becomes the result. A Builder method that
 * returns false stops the parse, with the first reason kept in error. decode() gives out a value
 * only when the parse succeeded and used all the bytes.
 */
#include "platform/net/codec.h"

#ifndef MSGPACK_NO_BOOST
#define MSGPACK_NO_BOOST
#endif
#include <msgpack.hpp>

#include <cstring>

namespace kostka::net {
namespace {

// The bits of a number as another type of the same size (std::bit_cast, which the browser's
// C++ library lacks).
template <class To, class From>
To bitsAs(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// The stream type that msgpack::packer writes to. It holds a reference, so the vector must outlive
// it, and bytes already there stay.
struct ByteSink {
  std::vector<uint8_t>& out;
  void write(const char* p, size_t n) { out.insert(out.end(), p, p + n); }
};

// Shifts make the byte order independent of the machine: 1.0f is 0x3f800000 and becomes 00 00 80
// 3f.
void putFloat(char* p, float f) {
  uint32_t u = bitsAs<uint32_t>(f);
  for (int i = 0; i < 4; ++i) p[i] = char((u >> (8 * i)) & 0xff);
}

float getFloat(const char* p) {
  uint32_t u = 0;
  // The cast to uint8_t comes first because char may be signed, and a byte such as 0x80 would
  // otherwise fill the higher bits with ones.
  for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(p[i])) << (8 * i);
  return bitsAs<float>(u);
}

void pack(msgpack::packer<ByteSink>& pk, ByteSink& sink, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Nil:
      pk.pack_nil();
      break;
    case ValueKind::Byte: {
      // An extension rather than an integer, so that the value decodes as a byte and not as an
      // Int.
      char b = char(*v.as<uint8_t>());
      pk.pack_ext(1, kExtByte);
      pk.pack_ext_body(&b, 1);
      break;
    }
    case ValueKind::Bool:
      *v.as<bool>() ? pk.pack_true() : pk.pack_false();
      break;
    case ValueKind::Int:
      // The packer picks the shortest form, so 5 takes one byte; the decoder accepts every integer
      // width and checks the range instead.
      pk.pack_int32(*v.as<int32_t>());
      break;
    // Written by hand: the packer turns whole-numbered floats into integers.
    case ValueKind::Float: {
      const uint32_t u = bitsAs<uint32_t>(*v.as<float>());
      char b[5] = {char(0xca)};
      // MessagePack numbers are big-endian, unlike the extension bodies above: 1.0f becomes ca 3f
      // 80 00 00.
      for (int i = 0; i < 4; ++i) b[1 + i] = char((u >> (24 - 8 * i)) & 0xff);
      sink.write(b, 5);
      break;
    }
    case ValueKind::Double: {
      const uint64_t u = bitsAs<uint64_t>(*v.as<double>());
      char b[9] = {char(0xcb)};
      for (int i = 0; i < 8; ++i) b[1 + i] = char((u >> (56 - 8 * i)) & 0xff);
      sink.write(b, 9);
      break;
    }
    case ValueKind::Text: {
      const std::string& s = *v.as<std::string>();
      pk.pack_str(uint32_t(s.size()));
      pk.pack_str_body(s.data(), uint32_t(s.size()));
      break;
    }
    case ValueKind::Vec3: {
      Vec3 a = *v.as<Vec3>();
      char b[12];
      putFloat(b, a.x), putFloat(b + 4, a.y), putFloat(b + 8, a.z);
      pk.pack_ext(12, kExtVec3);
      pk.pack_ext_body(b, 12);
      break;
    }
    case ValueKind::Quat: {
      Quat q = *v.as<Quat>();
      char b[16];
      putFloat(b, q.x), putFloat(b + 4, q.y), putFloat(b + 8, q.z), putFloat(b + 12, q.w);
      pk.pack_ext(16, kExtQuat);
      pk.pack_ext_body(b, 16);
      break;
    }
    case ValueKind::Array: {
      const Array& a = *v.as<Array>();
      pk.pack_array(uint32_t(a.size()));
      for (const Value& e : a) pack(pk, sink, e);
      break;
    }
    case ValueKind::Table: {
      const Table& t = *v.as<Table>();
      pk.pack_map(uint32_t(t.size()));
      for (const auto& [k, e] : t) {
        pk.pack_str(uint32_t(k.size()));
        pk.pack_str_body(k.data(), uint32_t(k.size()));
        pack(pk, sink, e);
      }
      break;
    }
  }
}

// Builds a Value straight from the parser's events, refusing whatever the encoder above
// would never write.
class Builder {
 public:
  // The limits are held by reference and must outlive the Builder.
  explicit Builder(const DecodeLimits& limits) : limits_(limits) {}

  Value result;
  std::string error;

  bool visit_nil() { return emit(Value()); }
  bool visit_boolean(bool b) { return emit(Value(b)); }
  // Takes the integers the parser reports as not negative: 2147483647 passes and 2147483648 is
  // refused.
  bool visit_positive_integer(uint64_t u) {
    if (u > uint64_t(INT32_MAX)) return fail("integer out of 32-bit range");
    return emit(Value(int32_t(u)));
  }
  bool visit_negative_integer(int64_t i) {
    if (i < int64_t(INT32_MIN)) return fail("integer out of 32-bit range");
    return emit(Value(int32_t(i)));
  }
  bool visit_float32(float f) { return emit(Value(f)); }
  bool visit_float64(double d) { return emit(Value(d)); }
  bool visit_str(const char* p, uint32_t n) {
    if (n > limits_.maxText) return fail("text too long");
    std::string s(p, n);
    // Text between start_map_key and end_map_key is a key: it is kept in the frame until its value
    // arrives and is not counted as an element. Repeats are refused here because emplace would
    // silently keep the first value.
    if (!stack_.empty() && stack_.back().isTable && stack_.back().expectKey) {
      Frame& f = stack_.back();
      if (f.table.count(s)) return fail("repeated table key");
      f.key = std::move(s);
      f.haveKey = true;
      return true;
    }
    return emit(Value(std::move(s)));
  }
  bool visit_bin(const char*, uint32_t) { return fail("binary data is not a value"); }
  bool visit_ext(const char* p, uint32_t n) {
    if (n < 1) return fail("empty extension");
    int8_t type = int8_t(p[0]);
    const char* body = p + 1;
    // The parser's length includes the type byte, so a Vec3 arrives with n = 13 and a body of 12.
    // A known type with the wrong size falls through to the refusal.
    uint32_t size = n - 1;
    if (type == kExtByte && size == 1) return emit(Value(uint8_t(body[0])));
    if (type == kExtVec3 && size == 12)
      return emit(Value(Vec3{getFloat(body), getFloat(body + 4), getFloat(body + 8)}));
    if (type == kExtQuat && size == 16)
      return emit(
          Value(Quat{getFloat(body), getFloat(body + 4), getFloat(body + 8), getFloat(body + 12)}));
    return fail("unknown extension type");
  }
  // The announced size is ignored, so a huge count in a short input reserves no memory.
  bool start_array(uint32_t) { return push(false); }
  bool start_array_item() { return true; }
  bool end_array_item() { return true; }
  bool end_array() { return pop(); }
  bool start_map(uint32_t) { return push(true); }
  // Until end_map_key only text is accepted in this frame. haveKey is reset so that the previous
  // entry's key cannot stand in for this one.
  bool start_map_key() {
    stack_.back().expectKey = true;
    stack_.back().haveKey = false;
    return true;
  }
  bool end_map_key() {
    if (!stack_.back().haveKey) return fail("table key is not text");
    stack_.back().expectKey = false;
    return true;
  }
  bool start_map_value() { return true; }
  bool end_map_value() { return true; }
  bool end_map() { return pop(); }
  void parse_error(size_t, size_t) {
    if (error.empty()) error = "malformed data";
  }
  void insufficient_bytes(size_t, size_t) {
    if (error.empty()) error = "truncated data";
  }
  // Text and extension bodies are copied, so nothing in the result points into the input.
  bool referenced() const { return false; }
  void set_referenced(bool) {}

 private:
  // An array or table still being read. When a table's value is itself a container, key waits here
  // while the inner frame lies on top.
  struct Frame {
    bool isTable = false;
    bool expectKey = false;
    bool haveKey = false;
    Array array;
    Table table;
    std::string key;
  };

  bool fail(const char* why) {
    // The first reason wins, as later ones may only follow from it.
    if (error.empty()) error = why;
    return false;
  }
  bool count() {
    // Counted before comparing, so exactly maxElements values are allowed.
    if (++elements_ > limits_.maxElements) return fail("too many values");
    return true;
  }
  bool push(bool table) {
    if (!count()) return false;
    if (!stack_.empty() && stack_.back().isTable && stack_.back().expectKey)
      return fail("table key is not text");
    // With maxDepth 16, the seventeenth container inside another is refused.
    if (stack_.size() >= limits_.maxDepth) return fail("nested too deep");
    stack_.emplace_back();
    stack_.back().isTable = table;
    return true;
  }
  bool pop() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    // For [1, 2] the count goes 1 at push, 2 and 3 for the numbers, back to 2 here and to 3 in
    // emit: three values, the array being one. Counting at push makes the limit apply before a
    // container is filled.
    --elements_;  // counted at push; emit counts it again
    return f.isTable ? emit(Value(std::move(f.table))) : emit(Value(std::move(f.array)));
  }
  bool emit(Value v) {
    if (!count()) return false;
    // With no open container this is the outermost value.
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (!f.isTable) {
      f.array.push_back(std::move(v));
      return true;
    }
    // A value other than text arrived where a key belongs; text keys return from visit_str and do
    // not reach this point.
    if (f.expectKey) return fail("table key is not text");
    f.table.emplace(std::move(f.key), std::move(v));
    return true;
  }

  const DecodeLimits& limits_;
  std::vector<Frame> stack_;
  size_t elements_ = 0;
};

}  // namespace

void encode(const Value& v, std::vector<uint8_t>& out) {
  ByteSink sink{out};
  msgpack::packer<ByteSink> pk(sink);
  pack(pk, sink, v);
}

std::vector<uint8_t> encode(const Value& v) {
  std::vector<uint8_t> out;
  encode(v, out);
  return out;
}

// out is assigned only at the very end, so a failed decode leaves it as it was.
bool decode(const uint8_t* data, size_t size, Value& out, std::string* error,
            const DecodeLimits& limits) {
  auto report = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (size == 0) return report("empty data");
  Builder b(limits);
  size_t offset = 0;
  bool ok = false;
  // Exceptions, from the parser or from a failed allocation, become an ordinary failure with their
  // text as the reason.
  try {
    ok = msgpack::v2::parse(reinterpret_cast<const char*>(data), size, offset, b);
  } catch (const std::exception& e) {
    return report(e.what());
  }
  if (!ok) return report(b.error.empty() ? "malformed data" : b.error);
  // offset is where the value ended. The bytes 01 02 hold a complete 1 but stop at offset 1 of 2,
  // so they are refused.
  if (offset != size) return report("trailing bytes after the value");
  out = std::move(b.result);
  return true;
}

}  // namespace kostka::net
