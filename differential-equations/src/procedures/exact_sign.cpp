#include "procedures/exact_sign.h"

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
    const double v = q.value().to_double();
    if (!std::isfinite(v)) return std::nullopt;
    return Bounded{v, kUnit * std::fabs(v) + kTiny};
  }
  return std::nullopt;
}

}  // namespace vq
