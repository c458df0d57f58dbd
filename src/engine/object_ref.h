#pragma once
// Objects and components are destroyed at the end of a frame, but game code keeps pointers to
// them in fields. A Ref stays safe after destruction: it tests as empty once its target is
// destroyed, even before the memory is freed.
#include <memory>

namespace kostka {

struct Life {
  bool alive = true;
};

// Base of everything a Ref can point at.
class Lifetime {
 public:
  Lifetime() : life_(std::make_shared<Life>()) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  virtual ~Lifetime() { life_->alive = false; }

  bool alive() const { return life_->alive; }
  const std::shared_ptr<Life>& life() const { return life_; }

 protected:
  void markDead() { life_->alive = false; }

 private:
  std::shared_ptr<Life> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->life() : nullptr) {}
  Ref(T& p) : Ref(&p) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
};

}  // namespace kostka
