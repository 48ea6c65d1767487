#pragma once
// The inputs as typed, beside their doubles: where a double keeps fewer
// digits than were typed, and the typed value of a checked value.
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// Whether x lies within twelve digits of any of `others`, with room for a
// few units of their last place: doubles standing for the numbers x is to
// be told from (told_apart_output), each a few roundings from its exact
// value. Where none does, twelve digits tell x from each on its own side, and
// neither their exact values nor x's need be formed. False for a value that
// is no finite float.
bool near_any(const Val& x, std::initializer_list<double> others);

// A number an output is told from, as the doubles have it: its double;
// whether the output is known to lie beyond its 45th digit from it (a
// transient below 1e-45 of the limit it decays to), where the exact digits
// would write the two alike; and the side of it the output lies on (1 above,
// -1 below) where the caller knows it without the output's digits (a value
// decaying towards a limit from the side of its start), 0 where the doubles
// are to tell; whether its double is the number itself, without error; and
// whether the output is known to lie more than 1e-38 of it away, where
// forty exact digits tell the two apart.
struct Beside {
  double value;
  bool alike = false;
  int side = 0;
  bool held = false;  // the double is the number itself (a threshold 1)
  bool far = false;
};
// The side of `limit` a start lies on, as the doubles tell it beyond their
// errors: 1 above, -1 below, 0 where they cannot tell.
int side_of(double start, double limit);

// told_apart_output decided on doubles alone, where they settle it: `value`
// is within 2^-46 of the exact value it stands for, and each number it is
// told from within that of its own. finite_result's twelve digits where the
// value lies clear of each number (or alike with it), else twelve or
// thirteen digits that write it on its side of each with room for those
// errors; nothing where the errors leave a side or the digits open (a value
// within them of a number whose side the caller does not know, or of a
// rounding of its digits; a count across a number within them, whose side
// the caller gave, which forty digits may write alike with the value unless
// it is known to lie far), or more digits are needed, for the exact values
// to decide. Never fails.
std::optional<Val> told_apart_by_doubles(const Val& value, std::span<const Beside> against);
inline std::optional<Val> told_apart_by_doubles(const Val& value, std::initializer_list<Beside> against) {
  return told_apart_by_doubles(value, std::span<const Beside>(against.begin(), against.size()));
}

// The digits of a rational as a decimal text: every one where it is a
// decimal (a denominator of 2s and 5s), else its first 45 significant digits
// ("142857142857142857142857142857142857142857142e-45" for 1/7), as many as
// wide_digits gives, that round to its first 40; "0" for 0.
std::string rational_digits(const Rational& q);

// The value of a number's exact digits (rational_digits', wide_digits', or
// typed text): typed_text_value's, read at once from digits as those write
// them. Nothing for a text that is no number.
std::optional<Rational> exact_digits_value(std::string_view digits);

// A number's exact digits (rational_digits', wide_digits') written with
// `count` significant digits, and the value so written; nothing for a text
// that is no decimal.
struct WrittenNumber {
  std::string text;
  Rational value;
};
std::optional<WrittenNumber> written_with(std::string_view exact_digits, int count);
// The float of a written number, carrying its digits where its double
// cannot hold them (float_with_digits); `shown` where the text has no finite
// double. The errors of `shown`.
Val written_float(const Val& shown, const WrittenNumber& written);

// An output as an answer shows it beside the numbers a sentence compares it
// with (the limit a value approaches, the start it leaves, a threshold):
// `shown` (finite_result's twelve digits) where it lies clear of each;
// within twelve digits of one, the digits of its exact value, twelve or as
// many more as tell it from each, up to forty (A = 19.999999999994 relaxing
// towards 20, a damping ratio 1.0000000000000000000125 beside 1), as a float
// that carries them where its double cannot (float_with_digits). `exact`
// gives the exact value's digits, 40 or more of them (or nothing, which
// leaves `shown`); a number that even forty write alike with the value is
// passed over, and a count whose rounding of forty that are right would
// round a tie (their forty ending in a 5 just past it) takes one more. The
// errors of `shown`.
PyResult told_apart_output(const PyResult& shown, std::span<const Rational> against,
                           const std::function<std::optional<std::string>()>& exact);
inline PyResult told_apart_output(const PyResult& shown, std::initializer_list<Rational> against,
                                  const std::function<std::optional<std::string>()>& exact) {
  return told_apart_output(shown, std::span<const Rational>(against.begin(), against.size()), exact);
}
inline Val told_apart_output(const Val& shown, std::initializer_list<Rational> against,
                             const std::function<std::optional<std::string>()>& exact) {
  return told_apart_output(shown.result(), std::span<const Rational>(against.begin(), against.size()), exact);
}

// A value and the limit it approaches (a final value, an equilibrium), each
// as the answer shows it beside the other and beside `also` (the start it
// leaves): the value as told_apart_output shows it beside the exact limit
// and `also`, with `value_digits` its exact digits; the limit beside `also`,
// and where the two lie within twelve digits beside the value's exact value
// too, with its own digits: 0.2 - 1.3e-16 beside 1/5 is
// 0.1999999999999999, and 1/3 beside 1/3 - 5e-17 is 0.3333333333333333;
// where those still write the two alike, both with the digits that tell
// them apart (apart_where_alike). The errors of value and limit.
struct ValueAndLimit {
  Val value, limit;
};
ValueAndLimit value_and_limit_shown(const Val& value, const Val& limit, const Rational& limit_exact,
                                    std::initializer_list<Rational> also,
                                    const std::function<std::optional<std::string>()>& value_digits);

// Whether an input is 0 as typed: a zero double whose text said no more
// (1e-400 is no 0). Never fails.
bool typed_zero(const PyValue& x);

// A value that is its start as typed (a relaxation at t = 0), as the answer
// shows it: finite_result's twelve digits where those write the start as
// typed, else every digit it was typed with (v0 = -100.000000000000093146
// is not -100 at t = 0), as a float that carries them where its double does
// not. `shown` where t is not 0, and for its errors.
Val at_start(const Val& shown, const PyValue& t, const PyValue& start);

// Whether two shown numbers are written alike: the same digits, carried or
// their doubles' shortest (one double, where neither carries digits). False
// for an error or a value that is no finite float. Never fails.
bool written_alike(const Val& a, const Val& b);

// A value and its limit as shown (each as told_apart_output shows it: the
// value beside `value_against`, the limit beside `limit_against` and the
// value), which their own counts may still write alike where a decimal of
// that count lies between them (-1.00892614998542 beside -1.00892614999478
// are both -1.00892614999 at twelve): both then written with the fewest
// digits, from twelve to forty, that write them apart and each apart from the
// numbers it is told from (-1.008926149985 and -1.008926149995), from their
// exact digits (`value_digits`, `limit_digits`, asked for only there). Two
// that forty digits write alike stay as they are.
ValueAndLimit apart_where_alike(ValueAndLimit shown, std::initializer_list<Rational> value_against,
                                std::initializer_list<Rational> limit_against,
                                const std::function<std::optional<std::string>()>& value_digits,
                                const std::function<std::optional<std::string>()>& limit_digits);

}  // namespace vq
