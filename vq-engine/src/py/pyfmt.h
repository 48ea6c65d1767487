#pragma once
// format(value, spec): the format-spec mini-language over the numeric kinds,
// and the renderers of integers and doubles that it is built from. The float
// renderer is also called on its own by code that prints numbers with a spec.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// The largest width a spec may ask for.
inline constexpr uint32_t kMaxFormatWidth = 1048576;

// A parsed format spec. When "0" is given without an alignment the parser
// sets the fill to '0' and the alignment to '='.
struct FormatSpec {
  char32_t fill = U' ';
  char align = 0;  // '<', '>', '=', '^', or 0 for none
  char sign = '-';  // '+', '-' or ' '
  bool alternate = false;
  bool zero = false;
  uint32_t width = 0;
  char grouping = 0;  // ',', '_' or 0 for none
  std::optional<uint64_t> precision;
  std::string type;  // empty, or one character (UTF-8)
};

// format(value, spec) as text; Unsupported "format spec {} for this value" for a non-empty spec on a
// non-number, Value for the integer forms' errors, Overflow for a big int beyond the double range in a float form.
PyResultOf<std::string> py_format(const PyValue& value, std::string_view spec);
// The fields of a spec; absent when it does not follow the grammar (never an error by itself).
std::optional<FormatSpec> parse_format_spec(std::string_view spec);
// A double under a spec; never fails (precisions beyond the decimal conversion's range are clamped to it).
std::string format_float_spec(double x, std::string_view spec);
// x with `precision` digits after the point (no point for 0), ties to even, "-" kept on negative zeros; non-finite: "nan", "inf", "-inf".
std::string format_fixed(double x, uint64_t precision, bool commas);
// Commas between groups of three in the leading run of digits, after an optional "-" ("-1234567.5" gives "-1,234,567.5").
std::string insert_thousands_commas(std::string_view text);
// sign part + prefix + body padded with the format spec's fill to its width by its alignment (else `default_align`); never cuts.
std::string pad_formatted(const FormatSpec& spec, std::string_view sign, std::string_view prefix, std::string_view body,
                          char default_align);
// The integer nearest to q, an exact half going to the even integer (5/2 gives 2, -7/3 gives -2).
BigInt round_half_even_rational(const Rational& q);

}  // namespace vq
