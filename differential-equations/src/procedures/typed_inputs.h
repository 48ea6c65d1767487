#pragma once
// The inputs as typed, beside their doubles: where a double keeps fewer
// digits than were typed, and the typed value of a checked value.
#include <functional>
#include <initializer_list>
#include <optional>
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

// Whether two numbers lie within a unit and a half of the twelfth digit of
// each other, where twelve digits may write them alike or across.
bool within_twelve_digits(double a, double b);

// The digits of a rational as a decimal text: every one where it is a
// decimal (a denominator of 2s and 5s), else its first 40 significant digits
// ("1.428571428571428571428571428571428571429e-1" style); "0" for 0.
std::string rational_digits(const Rational& q);

// An output as an answer shows it beside the numbers a sentence compares it
// with (the limit a value approaches, the start it leaves, a threshold):
// `shown` (finite_result's twelve digits) where it lies clear of each;
// within twelve digits of one, the digits of its exact value, twelve or as
// many more as tell it from each (A = 19.999999999994 relaxing towards 20, a damping ratio
// 1.0000000000000000000125 beside 1), as a float that carries them where
// its double cannot (float_with_digits). `exact` gives the exact value's
// digits, 40 or more of them (or nothing, which leaves `shown`); a number
// that even those write alike with the value is passed over. The errors of
// `shown`.
PyResult told_apart_output(const PyResult& shown, std::initializer_list<Rational> against,
                           const std::function<std::optional<std::string>()>& exact);
inline Val told_apart_output(const Val& shown, std::initializer_list<Rational> against,
                             const std::function<std::optional<std::string>()>& exact) {
  return told_apart_output(shown.result(), against, exact);
}

}  // namespace vq
