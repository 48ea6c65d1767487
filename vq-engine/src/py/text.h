#pragma once
// Text forms of values: repr() and str(), and the number and quoted-text forms
// that the rest of the program prints with. These texts reach the user, so
// every one of them is fixed to the character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// Integer texts longer than this many decimal digits are refused in both directions.
inline constexpr int kIntMaxStrDigits = 4300;
// Bit lengths at or below this give at most kIntMaxStrDigits digits; above
// kIntDigitsAlwaysOverBits always more. Only the four lengths in between need
// a digit count.
inline constexpr uint64_t kIntDigitsNeverOverBits = 14284;
inline constexpr uint64_t kIntDigitsAlwaysOverBits = 14288;

// repr() of a value; never fails (a big int over the digit limit gives "<int of N bits>").
std::string py_repr(const PyValue& v);
// py_repr as a result, for callers that chain results; never fails.
PyResultOf<std::string> py_repr_checked(const PyValue& v);
// str() of a value: a str's own text, "n/d" or "n" for a Fraction, repr() otherwise; never fails.
std::string py_str(const PyValue& v);
// py_str as a result, for callers that chain results; never fails.
PyResultOf<std::string> py_str_checked(const PyValue& v);
// Decimal text of a big integer; Value "Exceeds the limit (4300 digits) ..." beyond 4300 digits, decided from the bit length where it can be.
PyResultOf<std::string> int_to_decimal(const BigInt& n);
// Shortest round-trip text of a double: "0.1", "1e+16", "1e-05", "123.0", "-0.0", "inf", "nan".
std::string float_repr(double x);
// float_repr appended to out (the allocation-free form for callers that build a longer text).
void append_float_repr(std::string& out, double x);
// One part of a complex: float_repr without a final ".0" (1.0 gives "1", -0.0 gives "-0").
std::string complex_part_repr(double x);
// repr() of a complex: "1j", "(1+2j)", "(-0+1j)", "(1+nanj)".
std::string complex_repr(double re, double im);
// The text quoted and escaped as repr() writes it ('a', "it's", '\x1b').
std::string str_repr(std::string_view text);
// Decimal text of a signed 64-bit integer, "-" before negative numbers.
std::string i64_to_string(int64_t n);

// The numeric key of a text: (negative flag, digits without leading zeros); absent for
// other texts; Unsupported "_nkey: non-ASCII digits" for a text holding a non-ASCII numeric character.
PyResultOf<std::optional<std::pair<bool, std::string>>> _nkey(std::string_view text);
// Whether a goes before b in the natural order (numbers by value first, then texts by bytes); fails like _nkey.
PyResultOf<bool> natural_cmp(const PyValue& a, const PyValue& b);
// Stable sort in the natural order; a failing key counts as "not before" and the last such error is returned after sorting.
PyStatus sort_values_natural(std::vector<PyValue>& values);

}  // namespace vq
