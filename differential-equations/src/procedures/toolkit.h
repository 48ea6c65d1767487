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
#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "py/arith.h"
#include "py/compare.h"
#include "py/py.h"

namespace vq {

class Val {
 public:
  Val() = default;                                          // None
  [[gnu::always_inline]] Val(PyResult r)                    // NOLINT: results convert
      : v_(r.ok() ? std::move(r).value() : PyValue()) {
    if (!r.ok()) [[unlikely]] e_ = boxed_error(std::move(r).error());
  }
  Val(PyValue v) : v_(std::move(v)) {}                      // NOLINT: values convert
  Val(PyError e) : e_(boxed_error(std::move(e))) {}         // NOLINT: errors convert
  Val(double f) : v_(PyValue::from_float(f)) {}             // NOLINT: a float literal is a float
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Val(I i) : v_(PyValue::from_int(static_cast<int64_t>(i))) {}  // NOLINT: an int literal is an int
  [[gnu::always_inline]] Val(const Val& o) : v_(o.v_) {
    if (o.e_) [[unlikely]] e_ = boxed_error(*o.e_);
  }
  Val(Val&& o) noexcept : v_(std::move(o.v_)), e_(std::exchange(o.e_, nullptr)) {}
  Val& operator=(const Val& o) {
    if (this != &o) *this = Val(o);
    return *this;
  }
  // The old value leaves with the moved-from operand, mostly a temporary.
  Val& operator=(Val&& o) noexcept {
    v_.swap(o.v_);
    std::swap(e_, o.e_);
    return *this;
  }
  [[gnu::always_inline]] ~Val() {
    if (e_) [[unlikely]] free_error(e_);
  }

  bool ok() const { return e_ == nullptr; }
  const PyValue& value() const& { return v_; }
  PyValue&& value() && { return std::move(v_); }
  const PyError& error() const& { return *e_; }
  PyError&& error() && { return std::move(*e_); }
  // The value or the error as a runtime result.
  PyResult result() const& {
    if (e_) return *e_;
    return v_;
  }
  PyResult result() && {
    if (e_) return std::move(*e_);
    return std::move(v_);
  }

 private:
  // The rare error is boxed, built and freed out of line, so that building,
  // moving and dropping a Val in a formula's inner loop stays inline: a value
  // and a null pointer, never a string.
  static PyError* boxed_error(PyError e);
  static void free_error(PyError* e) noexcept;

  PyValue v_;
  PyError* e_ = nullptr;
};

namespace toolkit_detail {
// Applies a runtime operation to two checked operands, the left error first.
template <class Op>
[[gnu::always_inline]] inline Val binary(const Val& a, const Val& b, Op op) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  return op(a.value(), b.value());
}
// A comparison of two checked operands as a bool value.
template <class Op>
[[gnu::always_inline]] inline Val comparison(const Val& a, const Val& b, Op op) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  PyResultOf<bool> r = op(a.value(), b.value());
  if (!r.ok()) return std::move(r).error();
  return PyValue::from_bool(r.value());
}
}  // namespace toolkit_detail

// The runtime's + - * / % (py_add, py_sub, py_mul, py_truediv, py_mod). The
// operations are wrapped in lambdas so that their inline int and float paths
// are inlined here instead of being called through a pointer.
[[gnu::always_inline]] inline Val operator+(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_add(x, y); });
}
[[gnu::always_inline]] inline Val operator-(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_sub(x, y); });
}
[[gnu::always_inline]] inline Val operator*(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_mul(x, y); });
}
[[gnu::always_inline]] inline Val operator/(const Val& a, const Val& b) {
  return toolkit_detail::binary(a, b, [](const PyValue& x, const PyValue& y) { return py_truediv(x, y); });
}
Val operator%(const Val& a, const Val& b);
// -a (py_neg).
Val operator-(const Val& a);
// a ** b (py_pow).
Val pow(const Val& a, const Val& b);

// Comparisons give a bool value (py_lt, py_le, py_eq) or the comparison's
// error; test one with VQ_TRY(is_true(...)). a > b is b < a and a >= b is
// b <= a, as Python reflects them for numbers.
[[gnu::always_inline]] inline Val operator<(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) { return py_lt(x, y); });
}
[[gnu::always_inline]] inline Val operator<=(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) { return py_le(x, y); });
}
[[gnu::always_inline]] inline Val operator>(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) { return py_lt(y, x); });
}
[[gnu::always_inline]] inline Val operator>=(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) { return py_le(y, x); });
}
[[gnu::always_inline]] inline Val operator==(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) -> PyResultOf<bool> { return py_eq(x, y); });
}
[[gnu::always_inline]] inline Val operator!=(const Val& a, const Val& b) {
  return toolkit_detail::comparison(a, b, [](const PyValue& x, const PyValue& y) -> PyResultOf<bool> { return !py_eq(x, y); });
}
// The truth of a value as Python's `if` takes it, or the Val's error.
[[gnu::always_inline]] inline PyResultOf<bool> is_true(const Val& v) {
  if (!v.ok()) return v.error();
  if (v.value().is(PyKind::Bool)) return v.value().as_bool();
  return py_truthy(v.value());
}

// math.{name}(x) through math_call ("sqrt", "exp", "log", "sin", ...).
Val math_fn(std::string_view name, const Val& x);
// math.hypot(x, y) (math_hypot) and math.atan2(y, x) (value_atan2).
Val hypot_value(const Val& x, const Val& y);
Val atan2_value(const Val& y, const Val& x);
// abs(x) (py_abs).
[[gnu::always_inline]] inline Val abs_value(const Val& x) {
  if (!x.ok()) return x;
  return py_abs(x.value());
}
// min(a, b) and max(a, b) as Python takes them: ties keep the first.
Val min_of(const Val& a, const Val& b);
Val max_of(const Val& a, const Val& b);
// z.real and z.imag of a number (get_real, get_imag).
Val real_part(const Val& z);
Val imag_part(const Val& z);
// float(x) (to_float).
Val float_value(const Val& x);
// container[index] (get_item); an integer index reads list and tuple items.
Val item(const Val& container, const Val& index);
Val item(const PyValue& container, const Val& index);
// Fraction(x): the exact value of a number, a float by the exact ratio of its
// double (make_fraction); its error for a value that has none.
Val exact_fraction(const Val& x);
// The exact value of a number as a Rational, a float by the exact ratio of
// its double: the value exact_fraction holds, without a runtime value around
// it, for arithmetic that runs many exact steps. make_fraction's error for a
// value that has none (Value for NaN, Overflow for an infinity).
PyResultOf<Rational> exact_value(const PyValue& x);
inline PyResultOf<Rational> exact_value(const Val& x) {
  if (!x.ok()) return x.error();
  return exact_value(x.value());
}
// The value of a number as it was typed: a float the procedure was handed
// for an input whose text said more than its double (2.0000000000000000001
// in a request), or a copy of it, as that text's value, any other float as
// the Fraction of its shortest decimal text (0.1 is 1/10, not the ratio of
// its double), any other number as exact_fraction gives it, with its errors.
// Meant for the inputs of a procedure: a float computed from them is read by
// its shortest decimal, whatever input shares its double.
Val typed_fraction(const Val& x);
// The same value as a Rational, without a runtime value around it, for
// exact tests that run many steps; exact_value's errors.
PyResultOf<Rational> typed_rational(const PyValue& x);
// The typed value of a float as typed_fraction takes it; nothing for an
// infinity or NaN, or a value that is no float.
std::optional<Rational> typed_float_value(const PyValue& x);

// ---- Result dicts ----

// One output of a procedure's result dict.
struct ResultEntry {
  std::string_view name;
  Val value;
};
// The dict {name: value, ...} in the given order, or the first failed value's
// error in that order.
PyResult result_dict(std::initializer_list<ResultEntry> entries);

// ---- Guards ----

// None when every element of the list or iterable is an int, big int or float
// with a finite value (none at all passes too); Value "every input must be a
// finite number" at the first that is not, or the error of iter_values.
PyResult require_finite_inputs(const PyValue& values);
// The same over the given values.
PyResult require_finite_inputs(std::initializer_list<PyValue> values);
PyResult require_finite_inputs(std::span<const PyValue> values);
// The number rounded to 12 significant digits as a float (zero of either sign
// as 0.0), a complex number part by part; Value "the result is not finite (it
// overflows)" for an infinite or NaN value or part, or the conversion's error.
PyResult finite_result(const PyValue& v);
// A number an output is judged against, a threshold or an input as typed,
// and the side of it the output lies on as the procedure decided it (the
// sign of output - value, on the exact numbers where it decides on them),
// or kSideOfTheDouble for an output that is the double nearest its exact
// value, whose side of a double it is not equal to is the exact one's.
inline constexpr int kSideOfTheDouble = 2;
struct JudgedAgainst {
  double value = 0.0;
  int side = kSideOfTheDouble;
};
// The number rounded as finite_result rounds it, unless its 12 significant
// digits would write it alike with a number it is judged against, from
// which it differs, or on that number's other side (zeta = 1.000000000001
// of an overdamped oscillator beside 1): then with as many more digits as
// tell it from each, up to `most_digits` (15 for a double a few roundings
// from its exact value, which those leave right; 17 for the double nearest
// it, which is then given as it is where 16 or more are needed). Where the
// double lies on the other side of that number than `side` says, or on it,
// or would need more digits than that, the 12 stand. finite_result's
// errors.
PyResult finite_result_apart(const PyValue& v, std::initializer_list<JudgedAgainst> against, int most_digits = 15);
inline Val finite_result_apart(const Val& v, std::initializer_list<JudgedAgainst> against, int most_digits = 15) {
  if (!v.ok()) return v;
  return finite_result_apart(v.value(), against, most_digits);
}
// Whether twelve digits of v would write it alike with, or on the other side
// of, a number it is judged against that it is not on. False for a value
// that is no number. Never fails.
bool twelve_digits_meet(const PyValue& v, std::initializer_list<JudgedAgainst> against);
// finite_result_apart where `nearest()` gives the double nearest v's exact
// value (a Val): asked for only where twelve digits meet a number v is
// judged against, and its digits, up to 17, are then the ones shown.
template <class Nearest>
Val finite_result_apart(const Val& v, std::initializer_list<JudgedAgainst> against, Nearest&& nearest) {
  if (!v.ok()) return v;
  if (!twelve_digits_meet(v.value(), against)) return finite_result(v.value());
  const Val exact = nearest();
  if (!exact.ok()) return exact;
  return finite_result_apart(exact.value(), against, 17);
}
// The Value error of finite_result, "the result is not finite (it
// overflows)". Never fails.
PyError not_finite_error();
inline Val finite_result(const Val& v) {
  if (!v.ok()) return v;
  return finite_result(v.value());
}
// A nonzero double x from 1e-11 to 1e12 in size rounded to 12 significant
// digits as finite_result rounds it (its correctly rounded text, ties to
// even, read back), found in doubles; nothing outside that range, where the
// text decides. Never fails.
std::optional<double> twelve_digits_in_doubles(double x);
// e**x as a float (0.0 when it underflows); Value "the result overflows
// (exponent too large)" when it exceeds the double range, or math.exp's error.
PyResult checked_exp(const PyValue& x);
inline Val checked_exp(const Val& x) {
  if (!x.ok()) return x;
  return checked_exp(x.value());
}
// Whether a ratio a/b lies in [1/2, 2], where a - b is exact in doubles
// (Sterbenz), so that log1p of a difference keeps the digits of a quotient
// next to 1; the errors of the comparisons.
PyResultOf<bool> within_factor_two(const Val& ratio);
// ln(a/b) for two nonzero numbers of one sign: log1p((a - b)/b) while the
// quotient lies in [1/2, 2], where the difference is exact and the quotient's
// rounding would be as large as its distance from 1; the logarithm of the
// quotient while it is a normal double; else the difference of the logarithms
// of the magnitudes, which holds where the quotient over- or underflows
// (1e-300 against 1e300). The errors of the operations (Value "math domain
// error" for numbers of two signs).
Val log_ratio(const Val& a, const Val& b);
// The same logarithm by another route that keeps the digits of nearly equal
// numbers, for checking log_ratio: 2 atanh((a - b)/(a + b)) while the
// quotient lies in [1/2, 2] (the sum taken in halves where it would
// overflow), else the difference of the logarithms of the magnitudes. The
// errors of the operations.
Val log_ratio_by_atanh(const Val& a, const Val& b);

// y e^x as a float: the product y * exp(x) while exp(x) is a normal double,
// otherwise y times three exponentials of parts of x, so that an exponential
// beyond the double range whose product is inside it (1e-300 e^1000) is still
// answered to its last digits; 0.0 for y = 0 and for a product below the
// range. Value "the result overflows (exponent too large)" when the product
// itself is beyond the range, or the errors of the operations.
Val exp_times(const Val& y, const Val& x);

// log1p(u) - u for a double u > -1, without the cancellation of the two
// near 0 (about -u^2/2 there, to its last digits). Never fails.
double log1p_less_argument(double u);

// The Value error of cancellation_guard, "the result is lost to
// cancellation between large terms (ill-conditioned inputs)". Never fails.
PyError cancellation_error();

// The value unchanged, or 0.0 when it is below 1e-13 times the sum of the
// terms' magnitudes; Value "the result is lost to cancellation between large
// terms (ill-conditioned inputs)" when that sum exceeds 1e5 * max(1, |value|).
// A NaN value or sum passes unchanged; errors of iter_values, abs and sum.
PyResult cancellation_guard(const PyValue& value, const PyValue& terms);
// The same over the tuple of the given terms; the first error of the value
// and the terms in that order.
Val cancellation_guard(const Val& value, std::initializer_list<Val> terms);

// Whether a value formed from terms whose sizes add up to `terms`, carried
// by a phase of size `phase`, has lost digits of the twelve shown: its
// terms' rounding, and the phase's, reach beyond 1e-13 of it; a value of 0
// from terms that are not has lost them all. False for a value that is not
// finite.
bool loses_shown_digits(double value, double terms, double phase = 0.0);

// Whether every number from lo to hi (lo <= hi) shows the same twelve
// significant digits, so that any of them answers alike: a test in doubles
// that says false wherever a decimal boundary lies within a few units in the
// last place of either end, and for ends of two signs, zeros and values near
// the ends of the doubles.
bool shown_alike(double lo, double hi);

// shown_alike, or where lo and hi lie next to a power of ten, whether every
// number between them shows that power: each within its own half unit of
// the twelfth digit of it (1 - 4e-13 shows 1.0, as 1 + 4e-12 does), with a
// margin of a thousandth of that unit. Never fails.
bool shown_alike_across_decades(double lo, double hi);

// Whether a double that lies within `bound` of a number shows that number's
// twelve digits: the double and every number within twice the bound, with
// the double's own half unit, and `allowance` besides show the same twelve
// digits (shown_alike_across_decades). False for 0 and for a value or a
// bound that is no finite number. Never fails.
bool settled_double(double value, double bound, double allowance = 0.0);

// Whether x is a number of magnitude 1e-300 to 1e300: far enough inside the
// doubles that its products and quotients with moderate numbers stay normal
// doubles with all their digits. False for 0, a non-number or an error.
bool moderate_magnitude(const Val& x);

// Whether x is a number that kept every digit of a double: 0 or a normal
// double, neither beyond the double range nor among the subnormals, where a
// product or quotient that left the range has lost its value. False for NaN,
// for a failed value and for one that is no number.
bool full_precision(const Val& x);
// The same for a nonzero x: a normal double.
bool normal_double(const Val& x);

// Whether x is a real number (an int, big int, Fraction, float or mpf) that
// is not NaN. Never fails.
bool is_real_number(const PyValue& x);

// sqrt(q) as a float for an exact q >= 0 (an int, a big int or a Fraction),
// taken from the exact value and rounded once: it keeps the digits of a
// radicand that is a difference of nearly equal numbers, and of a radicand
// outside the double range whose root lies inside it (an infinity or 0.0 when
// the root itself does not). Value "math domain error" for q < 0; Type for a
// value that is not exact.
Val exact_sqrt(const Val& q);

// The angle 2 pi q reduced by whole turns to [-pi, pi] for an exact q (an
// int, a big int or a Fraction) of turns: the phase of an oscillation whose
// float product has lost the fraction of a turn that sin and cos read, or has
// left the doubles, while q formed exactly keeps it. Type for a value that is
// not exact.
Val turns_angle(const Val& q);
// The same angle of exact turns as a double. Never fails.
double turns_angle(const Rational& turns);
// The sine and cosine of 2 pi q for an exact q of turns, each to its last
// digits, zeros included: q less its nearest quarter turn is exact, and the
// sine and cosine of that small angle give both by the quarter's symmetry.
// Never fails.
std::array<double, 2> turns_sine_cosine(const Rational& turns);
// The sine and cosine of 2 pi (m/4 + rest) for a whole number m of quarter
// turns, given as m modulo 4, and a rest of at most 1/8 turn: those of the
// small angle 2 pi rest, placed by the quarter's symmetry. Never fails.
std::array<double, 2> quarter_turns_sine_cosine(unsigned quarters, double rest);

// sum + terms[phase] + terms[phase + 1] + ... for n terms taken in turn
// (indices modulo 4), added left to right in doubles: the same sum as one
// addition at a time, with the whole turns of the four that keep the sum in
// one binade added at once. Never fails.
double add_in_turn(double sum, const std::array<double, 4>& terms, size_t phase, uint64_t n);

// The phase w*t of an oscillation, w = sqrt(radicand) for an exact radicand
// >= 0 (an int or a Fraction) of which `phase` is the float product w*t: that
// product as given while its size is at most 1024, beyond it w*t formed from
// the exact radicand and reduced by whole turns in extended precision, as a
// float in [-pi, pi]. A float product that large has lost digits of the
// fraction of a turn that sin and cos read, while the answer still shows 12.
// The errors of make_fraction and as_f64.
Val oscillation_phase(const Val& radicand, const Val& t, const Val& phase);

}  // namespace vq

namespace vq {

// Whether an error of a computation in doubles is one that the exact inputs
// may still answer: an exponential, cosh or sinh beyond the doubles before
// what scales it back (Value "the result overflows (exponent too large)" or
// "the solution overflows", or the runtime's Overflow), or terms that cancel
// beyond the cancellation guard. Never fails.
bool recomputable_refusal(const PyError& e);

// The answer of an exact recompute, `wide`, in place of the doubles'
// `doubles` (their value or their error): its double; the cancellation
// guard's error for NaN (terms that cancel beyond even its widest); for an
// infinity the doubles' overflow error where they named one, else
// finite_result's; `doubles` itself where the recompute has no answer.
Val recomputed_answer(const std::optional<double>& wide, const Val& doubles);

}  // namespace vq
