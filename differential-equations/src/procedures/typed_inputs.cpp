#include "procedures/typed_inputs.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/num.h"
#include "base/told_apart.h"
#include "engine/typed_numbers.h"
#include "py/convert.h"

namespace vq {

bool any_subnormal(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values) {
    if (!v.is(PyKind::Float)) continue;
    const double size = std::fabs(v.as_float());
    if (size > 0 && size < 0x1p-1022) return true;
  }
  return false;
}

namespace {

// The decimal text of a rational whose denominator holds no prime but 2
// and 5; nothing for any other.
std::optional<std::string> decimal_text(const Rational& q) {
  BigInt den = q.den(), num = q.num();
  // den = 2**twos 5**fives and nothing else, and num / den is num 2**(places
  // - twos) 5**(places - fives) / 10**places with places the larger count.
  const mp_bitcnt_t twos = mpz_scan1(den.raw(), 0);
  mpz_tdiv_q_2exp(den.raw(), den.raw(), twos);
  const BigInt five(5);
  const mp_bitcnt_t fives = mpz_remove(den.raw(), den.raw(), five.raw());
  const mp_bitcnt_t places = std::max(twos, fives);
  if (mpz_cmp_ui(den.raw(), 1) != 0 || places >= 100000) return std::nullopt;
  BigInt power;
  if (places > twos) {
    mpz_ui_pow_ui(power.raw(), 2, places - twos);
    mpz_mul(num.raw(), num.raw(), power.raw());
  }
  if (places > fives) {
    mpz_ui_pow_ui(power.raw(), 5, places - fives);
    mpz_mul(num.raw(), num.raw(), power.raw());
  }
  return num.to_decimal() + "e-" + std::to_string(places);
}

// The input as typed: its decimal digits where its typed value is a decimal
// (a denominator of 2s and 5s), else its double.
ShownNumber shown_input(const PyValue& x) {
  const PyResultOf<Rational> typed = typed_rational(x);
  if (typed.ok()) {
    if (const std::optional<std::string> text = decimal_text(typed.value()))
      if (std::optional<ShownNumber> s = shown_typed(*text)) return *s;
  }
  const PyResultOf<double> d = as_f64(x);
  return shown_double(d.ok() ? d.value() : 0.0);
}

}  // namespace

std::string text_apart_from_input(double value, const PyValue& input) {
  const ShownNumber numbers[] = {shown_double(value), shown_input(input)};
  return shown_number_text(numbers[0], digits_telling_apart(numbers, 6));
}

namespace {

// The first `count` significant digits of a rational that is no decimal
// (1/7), as a decimal text: far more than any double holds, so that a
// number beside it is told from it. Nothing for 0.
std::optional<std::string> leading_digits(const Rational& q, long count) {
  if (q.sign() == 0) return std::nullopt;
  BigInt num = q.num(), den = q.den();
  const bool negative = mpz_sgn(num.raw()) < 0;
  mpz_abs(num.raw(), num.raw());
  // 10**e <= |q| < 10**(e + 1), from the sizes and a step either way.
  long e = static_cast<long>(mpz_sizeinbase(num.raw(), 10)) - static_cast<long>(mpz_sizeinbase(den.raw(), 10));
  BigInt scaled, power;
  const auto scale = [&](long digits) {
    // floor(|q| * 10**digits).
    mpz_ui_pow_ui(power.raw(), 10, static_cast<unsigned long>(std::labs(digits)));
    if (digits >= 0) {
      mpz_mul(scaled.raw(), num.raw(), power.raw());
      mpz_fdiv_q(scaled.raw(), scaled.raw(), den.raw());
    } else {
      mpz_mul(scaled.raw(), den.raw(), power.raw());
      mpz_fdiv_q(scaled.raw(), num.raw(), scaled.raw());
    }
  };
  for (int step = 0; step < 4; ++step) {
    scale(count - 1 - e);
    // The first guess of e may be one off: the count of digits tells.
    const std::string digits = scaled.to_decimal();
    if (static_cast<long>(digits.size()) > count) {
      ++e;
    } else if (static_cast<long>(digits.size()) < count) {
      --e;
    } else {
      return std::string(negative ? "-" : "") + digits + "e" + std::to_string(e - (count - 1));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string text_apart_from_input(const Rational& value, const PyValue& input) {
  std::optional<std::string> text = decimal_text(value);
  if (!text) text = leading_digits(value, 40);
  std::optional<ShownNumber> exact;
  if (text) exact = shown_exact(*text);
  const ShownNumber numbers[] = {exact ? *exact : shown_double(value.to_double()), shown_input(input)};
  return shown_number_text(numbers[0], digits_telling_apart(numbers, 6));
}

bool within_twelve_digits(double a, double b) {
  return std::fabs(a - b) <= 1.5e-11 * std::max(std::fabs(a), std::fabs(b));
}

bool near_any(const Val& x, std::initializer_list<double> others) {
  if (!x.ok() || !x.value().is(PyKind::Float)) return false;
  const double v = x.value().as_float();
  if (!std::isfinite(v)) return false;
  // A margin a third wider than within_twelve_digits' own, which the exact
  // values then apply.
  for (double a : others)
    if (std::isfinite(a) && std::fabs(v - a) <= 2e-11 * std::max(std::fabs(v), std::fabs(a))) return true;
  return false;
}

int side_of(double start, double limit) {
  if (!(std::fabs(start - limit) > 0x1p-44 * (std::fabs(start) + std::fabs(limit)))) return 0;
  return start > limit ? 1 : -1;
}

namespace {

// Whether every number within `error` of x writes the same `count`
// significant digits as x, those of `written` (the double of x's digits),
// as their distance from it tells: each lies further inside the half of the
// digits' last unit around it than the roundings of these doubles reach.
// False where that is not plain: next to a power of ten, whose digits below
// have a tenth of the unit, or at sizes whose unit the doubles do not hold.
bool within_rounding(double x, double error, double written, int count) {
  const double size = std::fabs(written);
  if (!(size > 1e-280 && size < 1e280)) return false;
  const double exponent = std::floor(std::log10(size));
  const double lead = size / std::pow(10.0, exponent);
  if (!(lead > 1 + 1e-9 && lead < 10 - 1e-8)) return false;
  const double half_unit = 0.5 * std::pow(10.0, exponent - count + 1);
  return std::fabs(x - written) + error + 1e-15 * size < 0.98 * half_unit;
}

}  // namespace

std::optional<Val> told_apart_by_doubles(const Val& value, std::span<const Beside> against) {
  const Val shown = finite_result(value);
  if (!shown.ok() || !value.ok() || !value.value().is(PyKind::Float)) return shown;
  const double x = value.value().as_float();
  if (!std::isfinite(x)) return shown;
  // Some 64 units in the last place: far more than the few roundings of a
  // closed form beside the number it nears, far less than its twelfth digit.
  constexpr double kError = 0x1p-46;
  // The numbers within twelve digits: each with the reach of its error (none
  // for a number its double holds), and the side of it the value lies on.
  struct Near {
    double value, reach;
    bool above;
    bool sided = false;  // within the errors, on the side the caller gave
  };
  std::vector<Near> near;
  for (const Beside& a : against) {
    if (a.alike || !std::isfinite(a.value) ||
        std::fabs(x - a.value) > 2e-11 * std::max(std::fabs(x), std::fabs(a.value)))
      continue;
    const double reach = a.held ? 0.0 : 2 * kError * std::fabs(a.value);
    // Within the errors of the two, the doubles do not say which side x
    // lies on; the caller may know it.
    if (std::fabs(x - a.value) > 2 * kError * std::fabs(x) + reach)
      near.push_back({a.value, reach, x > a.value});
    else if (a.side != 0)
      near.push_back({a.value, reach, a.side > 0, !a.far});
    else
      return std::nullopt;
  }
  if (near.empty()) return shown;
  const double error = kError * std::fabs(x);
  for (int count = 12; count <= 13; ++count) {
    // Twelve digits are finite_result's, which `shown` holds.
    std::string text;
    const std::optional<double> written = count == 12 && shown.value().is(PyKind::Float)
                                              ? std::optional<double>(shown.value().as_float())
                                              : parse_decimal_double(text = shown_number_text(shown_double(x), count));
    if (!written) return std::nullopt;
    // The exact value's digits, wherever within the error it lies: those of
    // x where x +- error lie well inside the numbers its digits round from,
    // else as the two ends write them.
    if (!within_rounding(x, error, *written, count)) {
      if (text.empty()) text = shown_number_text(shown_double(x), count);
      if (shown_number_text(shown_double(x - error), count) != text ||
          shown_number_text(shown_double(x + error), count) != text)
        return std::nullopt;
    }
    // Apart from each number, on the value's side, or across one: beyond
    // the errors either way, else the exact values decide, so that the
    // count is theirs. Across a number within the errors, whose side the
    // caller gave, they decide too: it may lie so near that forty digits
    // write it alike with the value, and the exact values pass it over.
    bool across = false;
    for (const Near& a : near) {
      if (*written == a.value && a.reach == 0.0) {
        if (a.sided) return std::nullopt;
        across = true;
        continue;
      }
      if (std::fabs(*written - a.value) <= a.reach) return std::nullopt;
      if ((*written > a.value) != a.above) {
        if (a.sided) return std::nullopt;
        across = true;
      }
    }
    if (!across) return Val(*written);
  }
  return std::nullopt;
}

std::string rational_digits(const Rational& q) {
  if (q.sign() == 0) return "0";
  if (std::optional<std::string> text = decimal_text(q)) return *text;
  return leading_digits(q, 45).value_or("0");
}

std::optional<WrittenNumber> written_with(std::string_view exact_digits, int count) {
  const std::optional<ShownNumber> exact = shown_exact(exact_digits);
  if (!exact) return std::nullopt;
  std::string text = shown_number_text(*exact, count);
  std::optional<Rational> value = typed_text_value(text);
  if (!value) return std::nullopt;
  return WrittenNumber{std::move(text), std::move(*value)};
}

Val written_float(const Val& shown, const WrittenNumber& written) {
  if (!shown.ok()) return shown;
  const std::optional<double> rounded = parse_decimal_double(written.text);
  if (!rounded || !std::isfinite(*rounded)) return shown;
  return float_with_digits(*rounded, written.text);
}

namespace {

// The value of a decimal text as the exact digits are written ("-1.25e-3",
// "125e-5": digits, a point among them, an exponent of at most four digits;
// "0"), as its digits times a power of ten; nothing for any other text.
std::optional<Rational> written_decimal_value(std::string_view text) {
  if (text == "0") return Rational(0);
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::string digits;
  long fraction = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.' && !point && !digits.empty()) {
      point = true;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits += text[i];
    if (point) ++fraction;
  }
  if (digits.empty() || (point && fraction == 0) || i + 1 >= text.size()) return std::nullopt;
  ++i;
  const bool down = text[i] == '-';
  if (down) ++i;
  if (i >= text.size() || text.size() - i > 4) return std::nullopt;
  long exponent = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    exponent = 10 * exponent + (text[i] - '0');
  }
  const long shift = (down ? -exponent : exponent) - fraction;
  BigInt num, power;
  mpz_set_str(num.raw(), digits.c_str(), 10);
  if (negative) mpz_neg(num.raw(), num.raw());
  mpz_ui_pow_ui(power.raw(), 10, static_cast<unsigned long>(std::labs(shift)));
  if (shift >= 0) {
    mpz_mul(num.raw(), num.raw(), power.raw());
    return Rational(num);
  }
  return Rational(num, power);
}

}  // namespace

std::optional<Rational> exact_digits_value(std::string_view digits) {
  if (std::optional<Rational> written = written_decimal_value(digits)) return written;
  return typed_text_value(digits);
}

namespace {

// A number an output is told from, by its digits: all of a decimal's, the
// first 45 of another's (whole false), and those digits read.
struct RationalText {
  std::string text;
  bool whole = true;
  std::optional<DecimalDigits> digits;
};

// The texts of the numbers one answer tells its outputs from, each worked
// out once: the value and its limit are both told from the start, and the
// limit is written by its own digits too.
class RationalTexts {
 public:
  const RationalText& of(const Rational& q) {
    for (const auto& [number, text] : known_)
      if (mpq_equal(number.raw(), q.raw()) != 0) return text;
    RationalText text;
    if (std::optional<std::string> decimal = decimal_text(q)) {
      text.text = std::move(*decimal);
    } else {
      text.text = leading_digits(q, 45).value_or("0");
      text.whole = false;
    }
    text.digits = decimal_digits(text.text);
    return known_.emplace_back(q, std::move(text)).second;
  }
  // The digits of a decimal q as the text `digits` writes them: read from
  // that text rather than written out again.
  void note_decimal(const Rational& q, std::string_view digits) {
    for (const auto& entry : known_)
      if (mpq_equal(entry.first.raw(), q.raw()) != 0) return;
    known_.emplace_back(q, RationalText{std::string(digits), true, decimal_digits(digits)});
  }

 private:
  std::deque<std::pair<Rational, RationalText>> known_;
};

// The most digits a number is written with: the exact digits (45 of them,
// which round to their first forty) write forty right.
constexpr int kMostCount = 40;

// A number a shown one is told from, by its digits (all of a decimal's, the
// first 45 of another's), and the side of it the shown one lies on.
struct Other {
  DecimalDigits digits;
  bool whole = true;
  int side = 0;
};

// The numbers of `against` that a number of the exact digits `value` is to
// be told from: those its digits do not write alike with it (a number equal
// to it to the last forty of them is passed over).
std::vector<Other> others_of(const ShownNumber& value, std::span<const Rational> against, RationalTexts& texts) {
  std::vector<Other> others;
  const DecimalDigits value_forty = rounded_digits(value.typed, kMostCount);
  for (const Rational& a : against) {
    const RationalText& text = texts.of(a);
    const std::optional<DecimalDigits>& digits = text.digits;
    if (!digits || compare_digits(value_forty, rounded_digits(*digits, kMostCount)) == 0) continue;
    // They differ within 40 digits: the value's 45 and the number's tell
    // the side.
    others.push_back({*digits, text.whole, compare_digits(value.typed, *digits)});
  }
  return others;
}

// Whether a number written for a value lies apart from each of `others`, on
// the value's side: a number compared with is written with every digit it
// has (an input as typed), so the written value must not be it, nor lie
// across it. The written digits are fewer than 45: equal to the first 45 of
// a number that has more, they lie nearer 0 than it.
bool apart_from(const DecimalDigits& written, const std::vector<Other>& others) {
  for (const Other& a : others) {
    int order = compare_digits(written, a.digits);
    if (order == 0 && !a.whole) order = a.digits.negative ? 1 : -1;
    if (order == 0 || order != a.side) return false;
  }
  return true;
}

// The exact digits written with `count` of them, as a float that carries
// them where the double nearest them is not written with them (16 or more,
// or beyond the doubles); nothing where they have no finite double.
std::optional<PyValue> written_with_count(const ShownNumber& exact, int count) {
  const std::string text = shown_number_text(exact, count);
  const std::optional<double> rounded = parse_decimal_double(text);
  if (!rounded || !std::isfinite(*rounded)) return std::nullopt;
  return float_with_digits(*rounded, text);
}

// Whether an exact digits' text gives more than forty (the wide digits,
// right to forty; the first 45 of a number that has more), its zeros after
// the first other digit counted. Never fails.
bool more_than_forty(std::string_view text) {
  int count = 0;
  for (const char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') ++count;
    if (c == '0' && count > 0) ++count;
  }
  return count > kMostCount;
}

// Whether exact digits written with `count` of them would round what may be
// a tie: where their text gives more than forty, a rounding to forty that
// ends in a 5 just past the count, on either side of which the number may
// lie (0.349999...9996500000 at 39). Fewer are the number's own, whose tie
// rounds to even. Never fails.
bool rounds_a_tie(const DecimalDigits& digits, bool beyond_forty, int count) {
  if (!beyond_forty) return false;
  const DecimalDigits forty = rounded_digits(digits, kMostCount);
  return forty.digits.size() == static_cast<size_t>(count) + 1 && forty.digits.back() == '5';
}

PyResult told_apart_with(const PyResult& shown, std::span<const Rational> against,
                         const std::function<std::optional<std::string>()>& exact, RationalTexts& texts) {
  if (!shown.ok() || !shown.value().is(PyKind::Float)) return shown;
  const double x = shown.value().as_float();
  if (!std::isfinite(x)) return shown;
  // Numbers more than a unit and a half of the twelfth digit apart (at its
  // largest, for a leading 1) are told apart by it, on their own sides:
  // nothing more is worked out for them.
  // (The doubles of the numbers, truncated, serve: the margin is a unit and
  // a half.)
  bool near = false;
  for (const Rational& a : against) near = near || within_twelve_digits(x, mpq_get_d(a.raw()));
  if (!near) return shown;
  const std::optional<std::string> digits = exact();
  if (!digits) return shown;
  const std::optional<ShownNumber> value = shown_exact(*digits);
  if (!value) return shown;
  const std::vector<Other> others = others_of(*value, against, texts);
  // Twelve digits or as many more as that takes, up to the forty the exact
  // digits write right, from the exact value: next to a number it is
  // compared with, the doubles' own twelfth digit may lie a unit off. A
  // count that would round what may be a tie takes one more.
  const bool beyond_forty = more_than_forty(*digits);
  int count = 12;
  while (count <= kMostCount && (!apart_from(rounded_digits(value->typed, count), others) ||
                                 rounds_a_tie(value->typed, beyond_forty, count)))
    ++count;
  if (count > kMostCount) return shown;
  if (std::optional<PyValue> written = written_with_count(*value, count)) return std::move(*written);
  return shown;
}

// The digits a shown number is written with: those it carries, else its
// double's shortest; nothing for an error or a value that is no finite
// float.
std::optional<DecimalDigits> written_digits(const Val& v) {
  if (!v.ok()) return std::nullopt;
  if (const std::optional<std::string> carried = carried_digits(v.value())) return decimal_digits(*carried);
  if (!v.value().is(PyKind::Float)) return std::nullopt;
  return shortest_double_digits(v.value().as_float());
}

ValueAndLimit apart_where_alike_with(ValueAndLimit shown, std::span<const Rational> value_against,
                                     std::span<const Rational> limit_against,
                                     const std::function<std::optional<std::string>()>& value_digits,
                                     const std::function<std::optional<std::string>()>& limit_digits,
                                     RationalTexts& texts) {
  if (!written_alike(shown.value, shown.limit)) return shown;
  const std::optional<std::string> value_text = value_digits();
  if (!value_text) return shown;
  const std::optional<std::string> limit_text = limit_digits();
  if (!limit_text) return shown;
  const std::optional<ShownNumber> value = shown_exact(*value_text), limit = shown_exact(*limit_text);
  if (!value || !limit) return shown;
  // Written alike by forty digits too, the two stay alike.
  if (compare_digits(rounded_digits(value->typed, kMostCount), rounded_digits(limit->typed, kMostCount)) == 0)
    return shown;
  const std::vector<Other> value_others = others_of(*value, value_against, texts);
  std::vector<Other> limit_others = others_of(*limit, limit_against, texts);
  limit_others.push_back({value->typed, true, compare_digits(limit->typed, value->typed)});
  const bool value_beyond = more_than_forty(*value_text), limit_beyond = more_than_forty(*limit_text);
  for (int count = 12; count <= kMostCount; ++count) {
    const DecimalDigits v = rounded_digits(value->typed, count), l = rounded_digits(limit->typed, count);
    if (compare_digits(v, l) == 0 || !apart_from(v, value_others) || !apart_from(l, limit_others) ||
        rounds_a_tie(value->typed, value_beyond, count) || rounds_a_tie(limit->typed, limit_beyond, count))
      continue;
    std::optional<PyValue> value_written = written_with_count(*value, count);
    std::optional<PyValue> limit_written = written_with_count(*limit, count);
    if (!value_written || !limit_written) return shown;
    return ValueAndLimit{std::move(*value_written), std::move(*limit_written)};
  }
  return shown;
}

}  // namespace

PyResult told_apart_output(const PyResult& shown, std::span<const Rational> against,
                           const std::function<std::optional<std::string>()>& exact) {
  RationalTexts texts;
  return told_apart_with(shown, against, exact, texts);
}

ValueAndLimit value_and_limit_shown(const Val& value, const Val& limit, const Rational& limit_exact,
                                    std::initializer_list<Rational> also,
                                    const std::function<std::optional<std::string>()>& value_digits) {
  std::optional<std::optional<std::string>> digits;
  const auto exact = [&] {
    if (!digits) digits = value_digits();
    return *digits;
  };
  std::vector<Rational> against{limit_exact};
  against.insert(against.end(), also.begin(), also.end());
  RationalTexts texts;
  ValueAndLimit out{told_apart_with(value.result(), against, exact, texts), limit};
  // The limit beside `also`, and beside the value where the two lie within
  // twelve digits.
  const auto limit_digits = [&] {
    return std::optional<std::string>(limit_exact.sign() == 0 ? "0" : texts.of(limit_exact).text);
  };
  std::vector<Rational> limit_against(also.begin(), also.end());
  const PyResultOf<double> v = out.value.ok() ? as_f64(out.value.value()) : PyResultOf<double>(0.0);
  const PyResultOf<double> l = limit.ok() ? as_f64(limit.value()) : PyResultOf<double>(0.0);
  if (out.value.ok() && limit.ok() && v.ok() && l.ok() && within_twelve_digits(*v, *l))
    if (const std::optional<std::string> d = exact()) {
      // The value's digits are a decimal as written: its value and digits
      // are read from them at once, unless it is the limit itself, which
      // keeps its own text.
      const std::optional<Rational> written = written_decimal_value(*d);
      if (written && mpq_equal(written->raw(), limit_exact.raw()) == 0) texts.note_decimal(*written, *d);
      if (std::optional<Rational> value_exact = written ? written : typed_text_value(*d))
        limit_against.push_back(std::move(*value_exact));
    }
  out.limit = told_apart_with(limit.result(), limit_against, limit_digits, texts);
  return apart_where_alike_with(std::move(out), against, std::span<const Rational>(also.begin(), also.size()), exact,
                                limit_digits, texts);
}

ValueAndLimit apart_where_alike(ValueAndLimit shown, std::initializer_list<Rational> value_against,
                                std::initializer_list<Rational> limit_against,
                                const std::function<std::optional<std::string>()>& value_digits,
                                const std::function<std::optional<std::string>()>& limit_digits) {
  RationalTexts texts;
  const std::span<const Rational> value_others(value_against.begin(), value_against.size());
  const std::span<const Rational> limit_others(limit_against.begin(), limit_against.size());
  return apart_where_alike_with(std::move(shown), value_others, limit_others, value_digits, limit_digits, texts);
}

bool typed_zero(const PyValue& x) {
  if (x.is(PyKind::Int)) return x.as_int() == 0;
  if (!x.is(PyKind::Float) || x.as_float() != 0) return false;
  const std::optional<Rational> typed = typed_reading(x);
  return !typed || typed->sign() == 0;
}

Val at_start(const Val& shown, const PyValue& t, const PyValue& start) {
  if (!shown.ok() || !typed_zero(t)) return shown;
  const Val plain = finite_result(Val(start));
  if (!plain.ok() || !start.is(PyKind::Float)) return plain;
  const PyResultOf<Rational> typed = typed_rational(start);
  if (!typed.ok()) return plain;
  const std::optional<std::string> text = decimal_text(typed.value());
  const std::optional<ShownNumber> number = text ? shown_exact(*text) : std::nullopt;
  if (!number || number->typed.digits.size() <= 12) return plain;
  return float_with_digits(start.as_float(),
                           shown_number_text(*number, static_cast<int>(number->typed.digits.size())));
}

bool written_alike(const Val& a, const Val& b) {
  // Texts written from a double's shortest digits are one where the doubles
  // are.
  if (a.ok() && b.ok() && a.value().is(PyKind::Float) && b.value().is(PyKind::Float) &&
      a.value().given_place() == 0 && b.value().given_place() == 0)
    return std::isfinite(a.value().as_float()) && a.value().as_float() == b.value().as_float();
  const std::optional<DecimalDigits> x = written_digits(a), y = written_digits(b);
  return x && y && compare_digits(*x, *y) == 0;
}

}  // namespace vq
