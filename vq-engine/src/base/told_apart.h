#pragma once
// Numbers that a sentence compares, written so that they read as they
// compare. "the denominator vanishes at t = 0.142857 ... before that, at
// t = 0.142857" reads as one time where 1/7 comes after the 0.142857 typed:
// each is written with as many significant digits as tell it from the other
// (0.1428571 against 0.142857), up to all the digits it holds, and two equal
// numbers are written alike. Everywhere else a number keeps the count of
// digits its text has always had (6 in sentences, 4 in figures).
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numtext.h"

namespace vq {

// A number as a sentence shows it: a double, rounded from its binary value
// with ties to even (as format_significant rounds) and holding the digits
// of its shortest decimal; a decimal as typed, written with every digit it
// was typed with however many the others need; or a decimal worked out
// exactly (r K/4 of typed r and K), rounded from its digits with ties to
// even and holding them all.
struct ShownNumber {
  enum class Kind { Double, Typed, Exact };
  Kind kind = Kind::Double;
  double value = 0.0;     // Double
  DecimalDigits typed;    // Typed, Exact: its digits without the zeros around them ("0" for a zero)
};

// The digits of a decimal text ("-1.5e3", "0.00250"): its sign, its digits
// without the zeros around them ("0" for a zero) and the decimal exponent of
// the first; nothing for any other text or an exponent beyond 100000.
std::optional<DecimalDigits> decimal_digits(std::string_view text);

// The double as a shown number. Never fails.
ShownNumber shown_double(double x);
// A decimal text as typed ("0.5250073", "-1.5e3", "2.", ".5"; no "+", no
// "_"), every digit kept; nothing for any other text or an exponent beyond
// 100000.
std::optional<ShownNumber> shown_typed(std::string_view text);
// A decimal text worked out exactly, shown rounded; nothing as shown_typed.
std::optional<ShownNumber> shown_exact(std::string_view text);

// The digits rounded to n significant digits, ties to the even digit; all of
// them where they are n or fewer. Never fails.
DecimalDigits rounded_digits(const DecimalDigits& digits, int n);
// The order of two decimals: -1, 0 or 1 as a lies below, at or above b.
// Never fails.
int compare_digits(const DecimalDigits& a, const DecimalDigits& b);

// The count of significant digits, at least `least`, that tells the numbers
// apart: the fewest at which no two of them are written alike, or, for
// numbers that are equal, the most digits any of them holds, where they are
// written alike. Never fails.
int digits_telling_apart(std::span<const ShownNumber> numbers, int least);
// The number written with `digits` significant digits as Python's "g"
// format writes it ("1.23457e+06", "0.0001", "1e-05"; "nan", "inf", "-0"),
// trailing zeros dropped; a typed number with every digit it was typed with
// where that is more. Never fails.
std::string shown_number_text(const ShownNumber& x, int digits);

// The numbers written with the digits that tell them apart, at least
// `least`. Never fails.
std::vector<std::string> texts_told_apart(std::span<const ShownNumber> numbers, int least);
// The same for two doubles. Never fails.
std::pair<std::string, std::string> texts_told_apart(double a, double b, int least);
// The count of significant digits, at least `least`, that tells x from
// each of the numbers it is compared with. Never fails.
int digits_telling_apart(double x, std::span<const double> others, int least);
// x alone, written with the digits, at least `least`, that tell it from
// each of the numbers it is compared with (a threshold written in words
// beside it: "multiplier -1.0001" of an unstable point). Never fails.
std::string text_told_apart(double x, std::initializer_list<double> others, int least);

}  // namespace vq
