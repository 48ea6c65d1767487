#pragma once
// The inputs as typed, beside their doubles: where a double keeps fewer
// digits than were typed, and the typed value of a checked value.
#include <initializer_list>
#include <string_view>

#include "base/bignum.h"
#include "procedures/toolkit.h"

namespace vq {

// Whether any of the numbers is a float among the subnormals: its double
// keeps fewer digits than were typed (5e-324 is read as 4.94e-324), so that a
// value formed from it in doubles is the double's, not the typed number's,
// and is formed from the typed values instead. Never fails.
bool any_subnormal(std::initializer_list<PyValue> values);

// The value of the procedure's input `name`, x, as typed_fraction gives it,
// but for a float that another given number reads as too while it was
// typed apart from it (a2 = 0.3 beside a1 = 0.30000000000000001, both the
// double 0.3), which the double alone cannot tell: that is the value typed
// for `name` itself. typed_fraction's errors.
Val typed_input(std::string_view name, const Val& x);
// The same value as a Rational; typed_rational's errors.
PyResultOf<Rational> typed_input_rational(std::string_view name, const PyValue& x);
inline PyResultOf<Rational> typed_input_rational(std::string_view name, const Val& x) {
  if (!x.ok()) return x.error();
  return typed_input_rational(name, x.value());
}

// typed_rational of a checked value; its error for a failed one.
inline PyResultOf<Rational> typed_rational(const Val& x) {
  if (!x.ok()) return x.error();
  return typed_rational(x.value());
}

}  // namespace vq
