#pragma once
// A replication stream tick: the owner writes the values of its observed parts in order, the
// other clients read them back in the same order. A value of another type than the reader
// expects is a fault of the writer: the stream fails and the rest of the tick is skipped.
//
//   room::Stream out;                    // owner, each tick
//   out.send(mojaTex); out.send(nick);
//   client.sendStream(view, out.values());
//
//   room::Stream in(values);             // reader, in streamReceived
//   int32_t tex; std::string nick;
//   if (in.receive(tex) && in.receive(nick)) ...
//
// serialize(x) writes x when writing and reads into x when reading, for code shared by both.
#include <cstddef>

#include "platform/net/value.h"

namespace kostka::room {

class Stream {
 public:
  Stream() : writing_(true) {}
  explicit Stream(const net::Array& values) : writing_(false), in_(&values) {}

  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }
  bool failed() const { return failed_; }
  // Values not read yet.
  size_t remaining() const { return writing_ || failed_ ? 0 : in_->size() - pos_; }
  const net::Array& values() const { return writing_ ? out_ : *in_; }

  void send(net::Value v) {
    if (writing_) out_.push_back(std::move(v));
  }
  // The next value whatever its type (nil at the end).
  net::Value receiveNext() {
    if (writing_ || failed_ || pos_ >= in_->size()) return {};
    return (*in_)[pos_++];
  }
  template <class T>
  bool receive(T& out) {
    if (writing_ || failed_) return false;
    const T* v = pos_ < in_->size() ? (*in_)[pos_].template as<T>() : nullptr;
    if (!v) {
      failed_ = true;
      return false;
    }
    out = *v;
    ++pos_;
    return true;
  }
  template <class T>
  bool serialize(T& v) {
    if (writing_) {
      send(net::Value(v));
      return true;
    }
    return receive(v);
  }

 private:
  bool writing_;
  const net::Array* in_ = nullptr;
  net::Array out_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace kostka::room
