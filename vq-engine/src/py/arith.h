#pragma once
// Arithmetic operators of the runtime: + - * / % **, unary minus and += over
// the numeric kinds (ints widening to big ints, Fractions, floats, complex
// numbers; mpf numbers and expressions through their own libraries) and over
// the sequences. Every operation borrows its operands and returns a new value;
// only += on a list changes the list in place.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "py/convert.h"

namespace vq {

// Largest str a repetition builds, in bytes (256 MiB), and largest list, in
// items (16,777,216 items, about 400 MB of values). A bigger request is
// refused with an error instead of exhausting memory.
inline constexpr uint64_t kMaxRepeatBytes = uint64_t{1} << 28;
inline constexpr uint64_t kMaxRepeatItems = uint64_t{1} << 24;

// The symbolic stage of the operators "+", "-", "*", "/" and "**" is
// sym_binary_op of symbolic/pysym/bridge.h.

// a + b after one work step. Type "unsupported operand for +" for pairs without a rule.
inline PyResult py_add(const PyValue& a, const PyValue& b);
// a - b after one work step; a list or set minus a list or set is the set of the
// left's items that the right lacks. Type "unsupported operand for -" otherwise.
inline PyResult py_sub(const PyValue& a, const PyValue& b);
// a * b after one work step; Unsupported "an integer beyond 64 bits" for a product
// over 4,194,304 bits or a big-int repetition count, Unsupported "a str beyond
// 268435456 bytes" / "a list beyond 16777216 items" for a repetition too large;
// Type "unsupported operand for *" otherwise.
inline PyResult py_mul(const PyValue& a, const PyValue& b);
// a / b after one work step: always a float for real numbers; ZeroDivision for a
// zero divisor, Overflow for a big-int quotient beyond the double range.
inline PyResult py_truediv(const PyValue& a, const PyValue& b);
// a % b with the sign of the divisor (no work step); ZeroDivision for a zero
// divisor, Type "unsupported operand for %" for complex and non-numbers.
PyResult py_mod(const PyValue& a, const PyValue& b);
// -a (no work step); Type "unsupported operand for unary -" for non-numbers.
PyResult py_neg(const PyValue& a);
// target += b: a list target with a list or tuple b is extended in place and
// returned itself; any other pair is py_add(target, b) and its errors.
PyResult py_iadd(const PyValue& target, const PyValue& b);
// a ** b (no work step); ZeroDivision, Overflow, Unsupported "an integer beyond
// 64 bits" and "an exact power beyond 100000" as the guards say; Type
// "unsupported operand for **" for pairs without a rule.
PyResult py_pow(const PyValue& a, const PyValue& b);

// The product a*(a+1)*...*b, 1 when b < a; b - a must fit in 64 bits. Never fails.
BigInt bigint_range_product(int64_t a, int64_t b);
// Appends the values to the list, taking them over, under a write borrow of the list.
void list_extend_values(ListBox& list, std::vector<PyValue> values);

// x % y with the sign of y (a zero takes y's sign); ZeroDivision for y = ±0.0.
PyResultOf<double> float_mod(double x, double y);
// a / b for complex numbers by the scaled method; ZeroDivision when b is 0;
// (nan, nan) when a part of b is NaN.
PyResultOf<ComplexPair> complex_div(ComplexPair a, ComplexPair b);
// x ** y with Python's special cases: a float, or a complex for a negative x and
// a non-integer y; ZeroDivision for 0 to a negative power, Overflow for an
// infinite result of finite operands.
PyResult float_pow(double x, double y);
// base ** exponent: repeated squaring for integer exponents up to 100 in
// magnitude, the polar form otherwise; ZeroDivision for 0 to a negative or
// complex power, Overflow for a non-finite result of finite operands.
PyResultOf<ComplexPair> complex_pow(ComplexPair base, ComplexPair exponent);
// b ** n exactly, narrowed to an int when it fits; Unsupported "an integer beyond
// 64 bits" when (bit length of |b| - 1) * n exceeds 4,194,304.
PyResult bigint_pow_guarded(const BigInt& b, uint64_t n);
// q ** n as a Fraction; Unsupported "an exact power beyond 100000" for |n| > 100000,
// ZeroDivision for 0 to a negative power.
PyResult fraction_pow(const Rational& q, int64_t n);

// Kind tests shared by the operator files.
namespace arith_detail {
// bool or int: an integer held in one machine word.
inline bool is_small_int(const PyValue& v) { return v.is(PyKind::Int) || v.is(PyKind::Bool); }
inline int64_t small_int(const PyValue& v) { return v.is(PyKind::Int) ? v.as_int() : int64_t{v.as_bool()}; }
inline bool is_integer_like(const PyValue& v) { return is_small_int(v) || v.is(PyKind::BigInt); }
// The value of an integer-like operand as a big integer.
inline BigInt bigint_of(const PyValue& v) { return v.is(PyKind::BigInt) ? v.as_bigint() : BigInt(small_int(v)); }
// bool, int, big int, float or mpf.
inline bool is_real_kind(const PyValue& v) {
  return is_integer_like(v) || v.is(PyKind::Float) || v.is(PyKind::Mpf);
}
// An int of at most 53 bits beside a float, as the two doubles the general
// rows would compute with (the int converts exactly); false for other pairs.
inline bool int_float_pair(const PyValue& a, const PyValue& b, double& x, double& y) {
  constexpr int64_t kExact = int64_t{1} << 53;
  if (a.is(PyKind::Int) && b.is(PyKind::Float) && a.as_int() >= -kExact && a.as_int() <= kExact) {
    x = static_cast<double>(a.as_int());
    y = b.as_float();
    return true;
  }
  if (a.is(PyKind::Float) && b.is(PyKind::Int) && b.as_int() >= -kExact && b.as_int() <= kExact) {
    x = a.as_float();
    y = static_cast<double>(b.as_int());
    return true;
  }
  return false;
}
// Type "unsupported operand for {op}".
PyError unsupported_operand(std::string_view op);
// Every row of + - * / after the work step; the operators below answer the
// commonest pairs inline and call these for the rest.
PyResult add_rows(const PyValue& a, const PyValue& b);
PyResult sub_rows(const PyValue& a, const PyValue& b);
PyResult mul_rows(const PyValue& a, const PyValue& b);
PyResult truediv_rows(const PyValue& a, const PyValue& b);
// The error of a work step past the limit, kept out of line.
[[gnu::cold]] PyResult work_step_error(PyStatus&& step);
}  // namespace arith_detail

// The operators are inline so that an int or float pair costs the caller a
// few instructions: no call, no allocation, and the big-int widening on
// overflow left to the out-of-line rows. One comparison of both kinds at once
// picks the row.
inline PyResult py_add(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return arith_detail::work_step_error(std::move(step));
  int64_t r;
  switch (py_kind_pair(a, b)) {
    case py_kind_pair(PyKind::Int, PyKind::Int):
      if (!__builtin_add_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
      break;
    case py_kind_pair(PyKind::Float, PyKind::Float): return PyValue::from_float(a.as_float() + b.as_float());
    default:
      if (double x, y; arith_detail::int_float_pair(a, b, x, y)) return PyValue::from_float(x + y);
  }
  return arith_detail::add_rows(a, b);
}

inline PyResult py_sub(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return arith_detail::work_step_error(std::move(step));
  int64_t r;
  switch (py_kind_pair(a, b)) {
    case py_kind_pair(PyKind::Int, PyKind::Int):
      if (!__builtin_sub_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
      break;
    case py_kind_pair(PyKind::Float, PyKind::Float): return PyValue::from_float(a.as_float() - b.as_float());
    default:
      if (double x, y; arith_detail::int_float_pair(a, b, x, y)) return PyValue::from_float(x - y);
  }
  return arith_detail::sub_rows(a, b);
}

inline PyResult py_mul(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return arith_detail::work_step_error(std::move(step));
  int64_t r;
  switch (py_kind_pair(a, b)) {
    case py_kind_pair(PyKind::Int, PyKind::Int):
      if (!__builtin_mul_overflow(a.as_int(), b.as_int(), &r)) return PyValue::from_int(r);
      break;
    case py_kind_pair(PyKind::Float, PyKind::Float): return PyValue::from_float(a.as_float() * b.as_float());
    default:
      if (double x, y; arith_detail::int_float_pair(a, b, x, y)) return PyValue::from_float(x * y);
  }
  return arith_detail::mul_rows(a, b);
}

inline PyResult py_truediv(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return arith_detail::work_step_error(std::move(step));
  // Zero divisors and everything else take the full rows.
  switch (py_kind_pair(a, b)) {
    case py_kind_pair(PyKind::Float, PyKind::Float):
      if (b.as_float() != 0.0) return PyValue::from_float(a.as_float() / b.as_float());
      break;
    case py_kind_pair(PyKind::Int, PyKind::Int):
      // Each int is rounded to a double first, as the general rows do.
      if (b.as_int() != 0) return PyValue::from_float(static_cast<double>(a.as_int()) / static_cast<double>(b.as_int()));
      break;
    default:
      if (double x, y; arith_detail::int_float_pair(a, b, x, y) && y != 0.0) return PyValue::from_float(x / y);
  }
  return arith_detail::truediv_rows(a, b);
}

}  // namespace vq
