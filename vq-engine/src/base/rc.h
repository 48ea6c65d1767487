#pragma once
// Single-threaded shared ownership. Values of the engine never cross threads,
// so the counts are plain integers: copying a handle is one increment.
#include <cstdint>
#include <utility>

namespace vq {

struct RcCounted {
  uint32_t refs = 0;
};

// An owning handle to an object derived from RcCounted. Null is allowed.
template <class T>
class Rc {
 public:
  Rc() = default;
  explicit Rc(T* p) : p_(p) {
    if (p_) ++p_->refs;
  }
  Rc(const Rc& o) : p_(o.p_) {
    if (p_) ++p_->refs;
  }
  Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Rc(const Rc<U>& o) : Rc(o.get()) {}
  ~Rc() { release(); }
  Rc& operator=(const Rc& o) {
    if (o.p_) ++o.p_->refs;
    release();
    p_ = o.p_;
    return *this;
  }
  Rc& operator=(Rc&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  T* get() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  uint32_t use_count() const { return p_ ? p_->refs : 0; }
  friend bool operator==(const Rc& a, const Rc& b) { return a.p_ == b.p_; }

 private:
  void release() {
    if (p_ && --p_->refs == 0) delete p_;
    p_ = nullptr;
  }
  T* p_ = nullptr;
};

template <class T, class... Args>
Rc<T> make_rc(Args&&... args) {
  return Rc<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vq
