#pragma once
// The inputs as typed, beside their doubles: where a double keeps fewer
// digits than were typed, and the typed value of a checked value.
#include <initializer_list>

#include "base/bignum.h"
#include "procedures/toolkit.h"

namespace vq {

// Whether any of the numbers is a float among the subnormals: its double
// keeps fewer digits than were typed (5e-324 is read as 4.94e-324), so that a
// value formed from it in doubles is the double's, not the typed number's,
// and is formed from the typed values instead. Never fails.
bool any_subnormal(std::initializer_list<PyValue> values);

// typed_rational of a checked value; its error for a failed one.
inline PyResultOf<Rational> typed_rational(const Val& x) {
  if (!x.ok()) return x.error();
  return typed_rational(x.value());
}

}  // namespace vq
