#pragma once
// Routines: C++20 coroutines that wait a frame, some seconds of game time, or until a
// condition holds, and resume in the world's routine phase of a frame.
//
//   Routine lecDoGory() {
//     while (lifting) { push(); co_await nextFrame(); }
//     co_await seconds(0.5f);
//   }
#if __has_include(<coroutine>)
#include <coroutine>
#else
// The browser's C++ library (Emscripten 3.1) still keeps coroutines in std::experimental.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace kostka {

struct Clock;
using RoutineId = uint64_t;

enum class WaitKind { None, NextFrame, Seconds, Until };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double wakeTime = 0;          // game time at which a seconds() wait ends
    uint64_t suspendedFrame = 0;  // frame in which the routine last suspended
    std::function<bool()> condition;
    const Clock* clock = nullptr;  // of the world that runs the routine

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  bool valid() const { return bool(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Awaitables. Each stores what the routine waits for in its promise; the world checks it.
struct NextFrameWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct SecondsWait {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct UntilWait {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

inline NextFrameWait nextFrame() {
  return {};
}
inline SecondsWait seconds(float s) {
  return {s};
}
inline UntilWait until(std::function<bool()> condition) {
  return {std::move(condition)};
}

}  // namespace kostka
