#pragma once
// A value that has nearly reached the limit it relaxes to, start e^-x +
// limit (1 - e^-x), written beside that limit and its start with the digits
// that tell them apart, worked out in 128-bit integers and bounded doubles
// rather than in wide floats. The limit is an exact quotient of the inputs
// as typed, so its digits come from a long division; the value is the limit
// moved by the small term (start - limit) e^-x, whose double and bound fix
// every digit that tells the two apart. Where a bound leaves a digit, a side
// or a rounding open, nothing is decided here and the caller works the
// digits out wide (told_apart_output, value_and_limit_shown), which show
// the same digits wherever this decides.
#include <cstdint>
#include <optional>

#include "procedures/exact_sign.h"
#include "procedures/typed_inputs.h"

namespace vq {

// A number as typed, or a product or quotient of such, held exactly as
// num / den * 10^exp10 in 128 bits. Not `ok` where an operation outgrew
// them, or an input is no number such a quotient holds exactly as typed (a
// text typed with more digits than its double keeps, a subnormal, a whole
// number beyond 64 bits).
struct SmallQuotient {
  __int128 num = 0;
  uint64_t den = 1;
  int exp10 = 0;
  bool ok = false;

  // An input as typed (typed_rational's value).
  static SmallQuotient of(const PyValue& x);
  // Its double and the bound of that double's distance from it; an
  // unbounded one (an infinite error) beyond the normal doubles.
  Bounded bounded() const;
};
SmallQuotient operator*(const SmallQuotient& a, const SmallQuotient& b);
SmallQuotient operator/(const SmallQuotient& a, const SmallQuotient& b);

// The first 36 significant digits of a limit's magnitude, D with 10^35 <=
// D < 10^36, the decimal exponent of the first, the fraction of a unit of
// the last that lies beyond them, and whether none does.
struct LimitDigits {
  unsigned __int128 digits = 0;
  double beyond = 0;
  bool exact = false;
  int exponent = 0;
};

// A value beside the limit it nears (and the start it left): the limit's
// digits and sign, and the limit, the start, the value, limit - start (`gap`)
// and the transient value - limit (`delta`) as bounded doubles.
struct NearLimit {
  int sign = 1;
  LimitDigits digits;
  Bounded limit, start, value, gap, delta;
  SmallQuotient start_exact;
  // Whether value_shown tells the value, and limit_shown the limit, from the
  // start too, or the value from the limit alone and the limit from the
  // value alone (a start no answer writes).
  bool beside_start = true;

  // start e^-x + limit (1 - e^-x) of the typed start, limit and x; nothing
  // where a quotient outgrew 128 bits or the bounds cannot place the value.
  static std::optional<NearLimit> relaxing(const SmallQuotient& start, const SmallQuotient& limit, const Bounded& x);
  // The same value as one that has barely left its start: the start takes
  // the limit's place (its digits are the value's), and the limit the
  // start's. For value_shown alone.
  static std::optional<NearLimit> leaving(const SmallQuotient& start, const SmallQuotient& limit, const Bounded& x);
  // A value `delta` from a limit that is a quotient of the typed inputs.
  static std::optional<NearLimit> beside(const SmallQuotient& start, const SmallQuotient& limit,
                                         const Bounded& delta);
  // A value `delta` from the limit sqrt(square), whose double is `root`,
  // `gap` from the start.
  static std::optional<NearLimit> beside_root(const SmallQuotient& start, const SmallQuotient& square,
                                              const Bounded& root, const Bounded& gap, const Bounded& delta);

  // Whether forty digits write the value alike with the limit, where the
  // bounds tell; the two are then shown alike.
  std::optional<bool> alike_to_forty() const;

  // told_apart_output(shown, {limit, start}, the value's digits): the same
  // Val, or nothing where the bounds leave it open. `shown` is the value's
  // finite_result.
  std::optional<Val> value_shown(const Val& shown) const;
  // told_apart_output(shown, {start}, the limit's digits), and beside the
  // value too where `beside_value` ({value, start}); `shown` the limit's
  // finite_result or a showing of it.
  std::optional<Val> limit_shown(const Val& shown, bool beside_value) const;

 private:
  static std::optional<NearLimit> with_digits(const SmallQuotient& start, const Bounded& limit,
                                              const std::optional<LimitDigits>& digits, int sign,
                                              const Bounded& gap, const Bounded& delta);
};

// a - b exactly, as a bounded double whose sign is the difference's own
// (0 with no error where the two are equal); unbounded beyond the normal
// doubles or where either is not `ok`.
Bounded exact_difference(const SmallQuotient& a, const SmallQuotient& b);

// a - b as a bounded double: from the doubles where those keep its digits,
// else exact_difference's.
Bounded difference_of(const SmallQuotient& a, const SmallQuotient& b);

// Whether two shown numbers lie within twelve digits of each other
// (within_twelve_digits of their doubles); false for an error or no number.
bool within_twelve_digits_of(const Val& a, const Val& b);

// told_apart_output(finite_result(value), {limit, start}, the digits of the
// value) for a value start e^-x + limit (1 - e^-x) of the typed start,
// limit and x: the same Val, or nothing where the bounds leave it open.
std::optional<Val> near_limit_value(const Val& value, const SmallQuotient& start, const SmallQuotient& limit,
                                    const Bounded& x);

// told_apart_output(finite_result(value), {limit}, the digits of the value)
// for the same value told from its limit alone: the same Val, or nothing
// where the bounds leave it open.
std::optional<Val> near_limit_alone(const Val& value, const SmallQuotient& start, const SmallQuotient& limit,
                                    const Bounded& x);

// value_and_limit_shown(finite_result(value), finite_result(limit_value),
// limit, {start}, the digits of the value) for the same value: the value
// and the limit as it shows them, or nothing where the bounds leave either
// open, or the two are written alike (for the exact digits to tell apart).
std::optional<ValueAndLimit> near_limit_shown(const Val& value, const Val& limit_value, const SmallQuotient& start,
                                              const SmallQuotient& limit, const Bounded& x);

}  // namespace vq
