#pragma once
// The inputs as typed, beside their doubles: where a double keeps fewer
// digits than were typed, and the typed value of a checked value.
#include <initializer_list>

#include <string>

#include "base/bignum.h"
#include "base/told_apart.h"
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

// A value worked out, written with the digits that tell it from the input
// as typed that a message compares it with (at least 6, told_apart.h): "the
// blow-up at t = 0.1428571" beside a t of 0.142857. A typed value that is no
// decimal (8/3) is compared by its double. Never fails.
std::string text_apart_from_input(double value, const PyValue& input);
// The same for a value worked out exactly, shown by its own digits where it
// is a decimal (a denominator of 2s and 5s), else by its double.
std::string text_apart_from_input(const Rational& value, const PyValue& input);

}  // namespace vq
