#include "procedures/exact_sign.h"

#include <algorithm>

namespace vq {

std::optional<Bounded> bounded_input(const PyValue& x) {
  using exact_sign_detail::kTiny;
  using exact_sign_detail::kUnit;
  if (x.is(PyKind::Float)) {
    // The typed value rounds to the double: within half a unit in its last
    // place (the smallest subnormal's half below the normal doubles).
    const double v = x.as_float();
    if (!std::isfinite(v)) return std::nullopt;
    return Bounded{v, kUnit * std::fabs(v) + kTiny};
  }
  if (x.is(PyKind::Int)) {
    const int64_t i = x.as_int();
    const double v = static_cast<double>(i);
    // A whole number up to 2^53 is its double exactly.
    const bool held = i <= (int64_t{1} << 53) && i >= -(int64_t{1} << 53);
    return Bounded{v, held ? 0.0 : kUnit * std::fabs(v)};
  }
  if (x.is(PyKind::BigInt) || x.is(PyKind::Fraction)) {
    const PyResultOf<Rational> q = typed_rational(x);
    if (!q.ok()) return std::nullopt;
    return bounded_rational(q.value());
  }
  return std::nullopt;
}

std::optional<Bounded> bounded_rational(const Rational& q) {
  const double v = q.to_double();
  if (!std::isfinite(v)) return std::nullopt;
  const bool exact = q == Rational::from_double(v);
  return Bounded{v, exact ? 0.0 : exact_sign_detail::kUnit * std::fabs(v) + exact_sign_detail::kTiny};
}

bool normal_inputs(std::initializer_list<PyValue> inputs) {
  for (const PyValue& x : inputs) {
    const std::optional<Bounded> b = bounded_input(x);
    if (!b) return false;
    if (b->value != 0.0 && std::fabs(b->value) < 2.2250738585072014e-308) return false;
  }
  return true;
}

bool reading_settled(const std::optional<Bounded>& x) {
  if (!x || !sign_settled(*x)) return false;
  // Four bounds: the digits of a root or a quotient of x move by a part of
  // x's own relative error, which this leaves room for.
  const double reach = 4 * x->error;
  return shown_alike(std::min(x->value - reach, x->value + reach), std::max(x->value - reach, x->value + reach));
}

}  // namespace vq
