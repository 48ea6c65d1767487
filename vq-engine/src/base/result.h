#pragma once
// Failures are values: a Result holds either a value or an error, and VQ_TRY
// returns the error from the current function so that every operation reads
// top to bottom as a list of steps.
#include <utility>
#include <variant>

namespace vq {

struct Unit {};

template <class T, class E>
class [[nodiscard]] BasicResult {
 public:
  BasicResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  BasicResult(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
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
