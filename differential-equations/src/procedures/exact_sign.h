#pragma once
// Exact sign tests on the inputs as typed. Where an answer changes at a
// boundary (c^2 = 4mk, tr^2 = 4 det, a zero of the Routh array's first
// column), a polynomial in the inputs vanishes on it, and its sign says on
// which side the inputs lie. That sign is taken from the inputs' doubles with
// a bound of how far the doubles' value may lie from the typed value (each
// input's rounding to its double and each operation's), where the value lies
// beyond its bound: nearly every request, at the cost of a few operations.
// Within the bound it is decided on the typed values (typed_fraction's: 0.1
// is 1/10) in exact rational arithmetic. There is no tolerance: a value
// 1e-15 off a boundary lies on its own side.
//
// The polynomial is written once, as a generic lambda that the test calls
// with Bounded doubles and, where they leave the sign open, with Rationals:
//
//   const TypedSign d = VQ_TRY(typed_sign(
//       [](const auto& m, const auto& c, const auto& k) { return c * c - 4 * m * k; }, m, c, k));
//
// It may add, subtract, multiply and negate its inputs and integer or
// exactly held double constants, and divide by a quotient that does not
// vanish at the typed values.
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "base/bignum.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"

namespace vq {

// A double and a bound of its distance from the value it stands for.
struct Bounded {
  double value = 0.0, error = 0.0;
  Bounded() = default;
  // A constant that the double holds exactly.
  Bounded(double exact) : value(exact) {}  // NOLINT: constants convert
  Bounded(int exact) : value(exact) {}     // NOLINT: constants convert
  Bounded(double v, double e) : value(v), error(e) {}
};

namespace exact_sign_detail {
// Half a unit in the last place of 1, and the smallest subnormal, which a
// result below the normal doubles may lose on top of its relative rounding.
inline constexpr double kUnit = 0x1p-53;
inline constexpr double kTiny = 0x1p-1074;
// A result of one rounded operation: the bound of its operands carried by
// `carried`, plus the operation's own rounding.
inline Bounded rounded(double value, double carried) {
  return {value, carried + kUnit * std::fabs(value) + kTiny};
}
}  // namespace exact_sign_detail

inline Bounded operator+(const Bounded& a, const Bounded& b) {
  return exact_sign_detail::rounded(a.value + b.value, a.error + b.error);
}
inline Bounded operator-(const Bounded& a, const Bounded& b) {
  return exact_sign_detail::rounded(a.value - b.value, a.error + b.error);
}
inline Bounded operator-(const Bounded& a) { return {-a.value, a.error}; }
inline Bounded operator*(const Bounded& a, const Bounded& b) {
  return exact_sign_detail::rounded(a.value * b.value,
                                    std::fabs(a.value) * b.error + std::fabs(b.value) * a.error + a.error * b.error);
}
// A quotient whose divisor's bound reaches 0 is unbounded.
inline Bounded operator/(const Bounded& a, const Bounded& b) {
  const double v = a.value / b.value;
  const double room = std::fabs(b.value) - b.error;
  if (!(room > 0)) return {v, INFINITY};
  return exact_sign_detail::rounded(v, (a.error + std::fabs(v) * b.error) / room);
}

// The library's logarithms and exponential in doubles, with the bound of
// their distance from the function of the value the argument stands for:
// the argument's bound carried by the function's steepest slope within it,
// and two units in the last place of the library's own rounding. A bound
// that reaches the logarithm's pole (an argument of 0, or -1 for log1p)
// leaves the value unbounded.
namespace exact_sign_detail {
inline Bounded with_rounding(double value, double carried) {
  return {value, carried + 4 * kUnit * std::fabs(value) + kTiny};
}
}  // namespace exact_sign_detail
inline Bounded log_of(const Bounded& x) {
  const double v = std::log(x.value), room = (x.value - x.error) * (1 - 0x1p-50);
  if (!(room > 0)) return {v, INFINITY};
  return exact_sign_detail::with_rounding(v, x.error / room);
}
inline Bounded log1p_of(const Bounded& x) {
  const double v = std::log1p(x.value), room = ((1 + x.value) - x.error) * (1 - 0x1p-50);
  if (!(room > 0)) return {v, INFINITY};
  return exact_sign_detail::with_rounding(v, x.error / room);
}
inline Bounded exp_of(const Bounded& x) {
  const double v = std::exp(x.value);
  return exact_sign_detail::with_rounding(v, v * std::expm1(x.error) * (1 + 0x1p-50));
}

inline Bounded expm1_of(const Bounded& x) {
  const double v = std::expm1(x.value);
  return exact_sign_detail::with_rounding(v, std::exp(x.value + x.error) * x.error * (1 + 0x1p-50));
}

// The cosine and sine: the argument's bound carried by their slope, at
// most 1, and the library's own rounding.
inline Bounded cos_of(const Bounded& x) {
  return exact_sign_detail::with_rounding(std::cos(x.value), x.error * (1 + 0x1p-50));
}
inline Bounded sin_of(const Bounded& x) {
  return exact_sign_detail::with_rounding(std::sin(x.value), x.error * (1 + 0x1p-50));
}

// The square root, bounded by the argument's bound over the root's least
// slope within it, and the root's own rounding; unbounded where the bound
// reaches 0.
inline Bounded sqrt_of(const Bounded& x) {
  const double v = std::sqrt(x.value), low = x.value - x.error;
  if (!(low > 0)) return {v, INFINITY};
  return exact_sign_detail::rounded(v, x.error / (2 * std::sqrt(low)) * (1 + 0x1p-50));
}

// ln(a/b) of two Bounded numbers of one sign by log_ratio's route in
// doubles: log1p of (a - b)/b for a quotient within a factor two of 1, the
// logarithm of a normal quotient, else the difference of the logarithms of
// the magnitudes.
inline Bounded log_ratio_of(const Bounded& a, const Bounded& b) {
  const Bounded ratio = a / b;
  if (ratio.value >= 0.5 && ratio.value <= 2.0) return log1p_of((a - b) / b);
  if (ratio.value >= 0x1p-1022 && ratio.value <= 1.7976931348623157e308) return log_of(ratio);
  return log_of({std::fabs(a.value), a.error}) - log_of({std::fabs(b.value), b.error});
}

// Whether the bound settles the sign: a finite value farther from 0 than its
// bound (with a margin for the rounding of the bound itself).
inline bool sign_settled(const Bounded& x) {
  return std::isfinite(x.value) && std::isfinite(x.error) && std::fabs(x.value) > x.error * (1 + 0x1p-30);
}

// Whether a value computed from the inputs' doubles shows what their typed
// values would, as far as it follows x: the bound settles x's sign, and every
// number within four bounds of x shows x's 12 digits. False for nothing.
bool reading_settled(const std::optional<Bounded>& x);

// Whether every input's double is its typed value to within its rounding:
// each is 0 or a normal double. A subnormal one is not (5e-324, typed as
// itself, lies 1.2% from its double 4.94e-324), so values computed from it
// are computed from its typed value instead. False for a value that is no
// number.
bool normal_inputs(std::initializer_list<PyValue> inputs);

// An input as a Bounded double: its double with the bound of its distance
// from its typed value (which rounds to that double); nothing for a value
// that is no finite number.
std::optional<Bounded> bounded_input(const PyValue& x);

// A rational as a Bounded double: its nearest double, exact where that is
// the rational and within half a unit of it (or of the smallest double)
// otherwise; nothing beyond the doubles.
std::optional<Bounded> bounded_rational(const Rational& q);

// The sign of a polynomial at the typed inputs (-1, 0 or 1), and whether the
// doubles left it open so that it was decided on the typed values: the
// inputs lie at or next to the boundary, where values that depend on the
// same polynomial are to be taken from the typed values too.
struct TypedSign {
  int sign = 0;
  bool exact = false;
};

// An input at its double's exact value where `held` (the doubles show what
// the typed values would, as reading_settled and normal_inputs say), at its
// typed value otherwise.
inline PyResultOf<Rational> held_or_typed(bool held, const Val& x) {
  return held ? exact_value(x) : typed_rational(x);
}
// The same as a fraction.
inline Val held_or_typed_fraction(bool held, const Val& x) { return held ? exact_fraction(x) : typed_fraction(x); }

namespace exact_sign_detail {
template <class F, class T, std::size_t N, std::size_t... I>
auto call_with(const F& f, const std::array<T, N>& args, std::index_sequence<I...>) {
  return f(args[I]...);
}
}  // namespace exact_sign_detail

// The polynomial `f` of the inputs in doubles with its bound; nothing where
// an input is no finite number.
template <class F, class... Inputs>
  requires(std::same_as<Inputs, PyValue> && ...)
std::optional<Bounded> bounded_value(const F& f, const Inputs&... inputs) {
  constexpr std::size_t n = sizeof...(Inputs);
  const std::array<const PyValue*, n> values = {&inputs...};
  std::array<Bounded, n> bounded;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Bounded> b = bounded_input(*values[i]);
    if (!b) return std::nullopt;
    bounded[i] = *b;
  }
  return exact_sign_detail::call_with(f, bounded, std::make_index_sequence<n>());
}

// Whether the value `f` of the inputs, computed from their doubles, shows
// what their typed values would: the bound settles it (reading_settled) and
// every input is 0 or a normal double (normal_inputs). False where an input
// is no finite number.
template <class F, class... Inputs>
  requires(std::same_as<Inputs, PyValue> && ...)
bool reading_holds(const F& f, const Inputs&... inputs) {
  return reading_settled(bounded_value(f, inputs...)) && normal_inputs({inputs...});
}

// The polynomial `f` of the inputs' typed values, exactly; typed_rational's
// error for an input that has none.
template <class F, class... Inputs>
  requires(std::same_as<Inputs, PyValue> && ...)
PyResultOf<Rational> typed_polynomial(const F& f, const Inputs&... inputs) {
  constexpr std::size_t n = sizeof...(Inputs);
  const std::array<const PyValue*, n> values = {&inputs...};
  std::array<Rational, n> exact;
  for (std::size_t i = 0; i < n; ++i) exact[i] = VQ_TRY(typed_rational(*values[i]));
  return Rational(exact_sign_detail::call_with(f, exact, std::make_index_sequence<n>()));
}

// The sign of `f` at the inputs' typed values: from the doubles where their
// bound settles it, exactly otherwise. typed_rational's error for an input
// that is no number.
template <class F, class... Inputs>
  requires(std::same_as<Inputs, PyValue> && ...)
PyResultOf<TypedSign> typed_sign(const F& f, const Inputs&... inputs) {
  if (const std::optional<Bounded> b = bounded_value(f, inputs...); b && sign_settled(*b))
    return TypedSign{b->value > 0 ? 1 : -1, false};
  const Rational exact = VQ_TRY(typed_polynomial(f, inputs...));
  return TypedSign{exact.sign(), true};
}

// The typed values of inputs, in their order, each as typed_rational reads
// it; its error for the first that has none.
template <class... Inputs>
  requires(std::same_as<Inputs, PyValue> && ...)
PyResultOf<std::array<Rational, sizeof...(Inputs)>> typed_values(const Inputs&... inputs) {
  constexpr std::size_t n = sizeof...(Inputs);
  const std::array<const PyValue*, n> values = {&inputs...};
  std::array<Rational, n> exact;
  for (std::size_t i = 0; i < n; ++i) exact[i] = VQ_TRY(typed_rational(*values[i]));
  return exact;
}

// The order of two inputs as typed, the sign of a - b at their typed values
// (-1, 0 or 1): their doubles' order wherever those differ, and where they
// are one double that of the texts (2.0000000000000000001 lies above 2).
// typed_rational's error for an input that is no number.
inline PyResultOf<int> typed_order(const PyValue& a, const PyValue& b) {
  return VQ_TRY(typed_sign([](const auto& x, const auto& y) { return x - y; }, a, b)).sign;
}

}  // namespace vq
