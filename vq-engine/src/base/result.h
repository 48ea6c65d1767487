#pragma once
// Failures are values: a Result holds either a value or an error, and VQ_TRY
// returns the error from the current function so that every operation reads
// top to bottom as a list of steps.
//
// A Result is a flag and a union of the two. Every runtime operation builds
// one and its caller tests and drops it, so each of those steps is a flag
// store, a flag test or one member's own constructor or destructor, with
// nothing else between an operation and its value.
#include <new>
#include <type_traits>
#include <utility>

namespace vq {

struct Unit {};

namespace result_detail {

// Reading the value of an error, or the error of a value, is a programming
// error: it stops the program with a message instead of reading the other member.
[[noreturn, gnu::cold]] void wrong_access(const char* what);

// The flag and the live member. When both types are trivially copyable, so is
// the result, and a small one comes back from a function in registers.
template <class T, class E, bool = std::is_trivially_copyable_v<T> && std::is_trivially_copyable_v<E>>
class ResultStorage {
 protected:
  ResultStorage(std::in_place_index_t<0>, T&& value) : value_(std::move(value)), ok_(true) {}
  ResultStorage(std::in_place_index_t<1>, E&& error) : error_(std::move(error)), ok_(false) {}

  union {
    T value_;
    E error_;
  };
  bool ok_;
};

template <class T, class E>
class ResultStorage<T, E, false> {
  static constexpr bool kNothrowMove =
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>;
  // A result that changes between value and error drops its member before it
  // builds the other one, which must then not fail halfway.
  static_assert(kNothrowMove, "a result's value and error must move without throwing");

 protected:
  ResultStorage(std::in_place_index_t<0>, T&& value) : value_(std::move(value)), ok_(true) {}
  ResultStorage(std::in_place_index_t<1>, E&& error) : error_(std::move(error)), ok_(false) {}

  ResultStorage(const ResultStorage& o)
    requires(std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>)
      : ok_(o.ok_) {
    if (ok_)
      ::new (&value_) T(o.value_);
    else
      ::new (&error_) E(o.error_);
  }
  ResultStorage(ResultStorage&& o) noexcept : ok_(o.ok_) { take(std::move(o)); }
  ResultStorage& operator=(const ResultStorage& o)
    requires(std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>)
  {
    if (this == &o) return *this;
    ResultStorage copy(o);
    return *this = std::move(copy);
  }
  ResultStorage& operator=(ResultStorage&& o) noexcept {
    if (this == &o) return *this;
    drop();
    ok_ = o.ok_;
    take(std::move(o));
    return *this;
  }
  ~ResultStorage() { drop(); }

  union {
    T value_;
    E error_;
  };
  bool ok_;

 private:
  // Builds this result's member (as ok_ says) from o's.
  void take(ResultStorage&& o) noexcept {
    if (ok_)
      ::new (&value_) T(std::move(o.value_));
    else
      ::new (&error_) E(std::move(o.error_));
  }
  void drop() noexcept {
    if (ok_)
      value_.~T();
    else
      error_.~E();
  }
};

}  // namespace result_detail

template <class T, class E>
class [[nodiscard]] BasicResult : private result_detail::ResultStorage<T, E> {
  using Storage = result_detail::ResultStorage<T, E>;

 public:
  BasicResult(T value) : Storage(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  BasicResult(E error) : Storage(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return this->ok_; }
  explicit operator bool() const { return ok(); }
  T& value() & {
    expect_value();
    return this->value_;
  }
  const T& value() const& {
    expect_value();
    return this->value_;
  }
  T&& value() && {
    expect_value();
    return std::move(this->value_);
  }
  E& error() & {
    expect_error();
    return this->error_;
  }
  const E& error() const& {
    expect_error();
    return this->error_;
  }
  E&& error() && {
    expect_error();
    return std::move(this->error_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  void expect_value() const {
    if (!this->ok_) [[unlikely]]
      result_detail::wrong_access("value() of a result that holds an error");
  }
  void expect_error() const {
    if (this->ok_) [[unlikely]]
      result_detail::wrong_access("error() of a result that holds a value");
  }
};

}  // namespace vq

// Evaluates a result expression; on failure returns its error from the
// enclosing function, otherwise yields the value.
#define VQ_TRY(expr)                                      \
  ({                                                      \
    auto vq_try_result_ = (expr);                         \
    if (!vq_try_result_.ok())                             \
      return std::move(vq_try_result_).error();           \
    std::move(vq_try_result_).value();                    \
  })
