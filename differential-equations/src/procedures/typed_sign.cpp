/*
 * Turns number inputs into exact Rationals through typed_fraction, giving nothing on failure, and
 * detects subnormal floats.
 */
#include "procedures/typed_sign.h"

namespace vq {

std::optional<Rational> typed_rational(const PyValue& x) {
  return typed_rational(Val(x));
}

std::optional<Rational> typed_rational(const Val& x) {
  if (!x.ok()) return std::nullopt;
  const Val q = typed_fraction(x);
  if (!q.ok() || !q.value().is(PyKind::Fraction)) return std::nullopt;
  return q.value().as_fraction();
}

bool any_subnormal(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values) {
    if (!v.is(PyKind::Float)) continue;
    const double size = std::fabs(v.as_float());
    // Zero, NaN and infinities do not count, nor does 0x1p-1022 itself, the smallest normal
    // double; 5e-324 does.
    if (size > 0 && size < 0x1p-1022) return true;
  }
  return false;
}

}  // namespace vq
