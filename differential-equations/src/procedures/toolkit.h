#pragma once
// What every procedure is written with: a checked value whose operators are
// the runtime's operations, so that a line of a formula reads as the formula
//
//   q[k] = (p[k] - b * (k + 1) * q[k + 1] - a * (k + 2) * (k + 1) * q[k + 2]) / c;
//
// with Python's semantics and work-step counting, the result-dict builder and
// the guards that give every procedure the same answers at the edges of
// floating point.
//
// A Val holds a value or the first error met while computing it. An operation
// on a failed operand passes the error on without computing, the left
// operand's error first (as Python, which never evaluates the right operand
// once the left has raised, would report it). VQ_TRY(val) yields the value or
// returns the error from the enclosing function, so a procedure computes a
// whole expression and checks it once.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "py/arith.h"
#include "py/py.h"

namespace vq {

class Val {
 public:
  Val() : r_(PyValue()) {}
  Val(PyResult r) : r_(std::move(r)) {}                     // NOLINT: results convert
  Val(PyValue v) : r_(std::move(v)) {}                      // NOLINT: values convert
  Val(PyError e) : r_(std::move(e)) {}                      // NOLINT: errors convert
  Val(double f) : r_(PyValue::from_float(f)) {}             // NOLINT: a float literal is a float
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Val(I i) : r_(PyValue::from_int(static_cast<int64_t>(i))) {}  // NOLINT: an int literal is an int

  bool ok() const { return r_.ok(); }
  const PyValue& value() const& { return r_.value(); }
  PyValue&& value() && { return std::move(r_).value(); }
  const PyError& error() const& { return r_.error(); }
  PyError&& error() && { return std::move(r_).error(); }
  // The value or the error as a runtime result.
  PyResult result() const& { return r_; }
  PyResult&& result() && { return std::move(r_); }

 private:
  PyResult r_;
};

namespace toolkit_detail {
// Applies a runtime operation to two checked operands, the left error first.
template <class Op>
inline Val binary(const Val& a, const Val& b, Op op) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  return op(a.value(), b.value());
}
}  // namespace toolkit_detail

// The runtime's + - * / % (py_add, py_sub, py_mul, py_truediv, py_mod). The
// operations are wrapped in lambdas so that their inline int and float paths
// are inlined here instead of being called through a pointer.
inline Val operator+(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_add(x, y); });
}
inline Val operator-(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_sub(x, y); });
}
inline Val operator*(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_mul(x, y); });
}
inline Val operator/(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_truediv(x, y); });
}
Val operator%(const Val& a, const Val& b);
// -a (py_neg).
Val operator-(const Val& a);
// a ** b (py_pow).
Val pow(const Val& a, const Val& b);

// Comparisons give a bool value (py_lt, py_le, py_eq) or the comparison's
// error; test one with VQ_TRY(is_true(...)).
Val operator<(const Val& a, const Val& b);
Val operator<=(const Val& a, const Val& b);
Val operator>(const Val& a, const Val& b);
Val operator>=(const Val& a, const Val& b);
Val operator==(const Val& a, const Val& b);
Val operator!=(const Val& a, const Val& b);
// The truth of a value as Python's `if` takes it, or the Val's error.
PyResultOf<bool> is_true(const Val& v);

// math.{name}(x) through math_call ("sqrt", "exp", "log", "sin", ...).
Val math_fn(std::string_view name, const Val& x);
// abs(x) (py_abs).
Val abs_value(const Val& x);
// float(x) (to_float).
Val float_value(const Val& x);
// container[index] (get_item); an integer index reads list and tuple items.
Val item(const Val& container, const Val& index);

// ---- Result dicts ----

// One output of a procedure's result dict.
struct Output {
  std::string_view name;
  Val value;
};
// The dict {name: value, ...} in the given order, or the first failed value's
// error in that order.
PyResult result_dict(std::initializer_list<Output> outputs);

// ---- Guards ----

// None when every element of the list or iterable is an int, big int or float
// with a finite value (none at all passes too); Value "every input must be a
// finite number" at the first that is not, or the error of iter_values.
PyResult require_finite_inputs(const PyValue& values);
// The same over the given values.
PyResult require_finite_inputs(std::initializer_list<PyValue> values);
// The number rounded to 12 significant digits as a float (zero of either sign
// as 0.0), a complex number part by part; Value "the result is not finite (it
// overflows)" for an infinite or NaN value or part, or the conversion's error.
PyResult finite_result(const PyValue& v);
inline Val finite_result(const Val& v) {
  if (!v.ok()) return v;
  return finite_result(v.value());
}
// e**x as a float (0.0 when it underflows); Value "the result overflows
// (exponent too large)" when it exceeds the double range, or math.exp's error.
PyResult checked_exp(const PyValue& x);
inline Val checked_exp(const Val& x) {
  if (!x.ok()) return x;
  return checked_exp(x.value());
}
// The value unchanged, or 0.0 when it is below 1e-13 times the sum of the
// terms' magnitudes; Value "the result is lost to cancellation between large
// terms (ill-conditioned inputs)" when that sum exceeds 1e5 * max(1, |value|).
// A NaN value or sum passes unchanged; errors of iter_values, abs and sum.
PyResult cancellation_guard(const PyValue& value, const PyValue& terms);

// The phase w*t of an oscillation, w = sqrt(radicand) for an exact radicand
// >= 0 (an int or a Fraction) of which `phase` is the float product w*t: that
// product as given while its size is at most 1024, beyond it w*t formed from
// the exact radicand and reduced by whole turns in extended precision, as a
// float in [-pi, pi]. A float product that large has lost digits of the
// fraction of a turn that sin and cos read, while the answer still shows 12.
// The errors of make_fraction and as_f64.
Val oscillation_phase(const Val& radicand, const Val& t, const Val& phase);

}  // namespace vq
