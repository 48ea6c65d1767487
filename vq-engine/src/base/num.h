#pragma once
// Number helpers shared by the runtime and the model engine: the one routine
// that writes a double with a count of significant digits, the float-text
// reader behind float() and the input readers, and three double-precision
// kernels whose algorithms are fixed to the last bit (log1p, the decimal
// logarithm with its low part, and the scaled Euclidean norm).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "py/py.h"

namespace vq {

// The largest significant-digit count format_significant accepts.
inline constexpr uint64_t kMaxSignificantDigits = 65536;

// x with max(n, 1) significant digits as Python's "g" format writes it ("nan",
// "inf", "-0", "1.23457e+06", "0.0001", "1e-05"), rounded from the exact value
// with ties to even; a count above kMaxSignificantDigits fails with Value
// "Formatting argument out of range".
PyResultOf<std::string> format_significant(double x, uint64_t n);

// The value of a float text as float() reads it: surrounding Unicode white
// space, one sign, inf/infinity/nan in any case, digits with "_" only between
// two digits, an optional point and exponent; overflow gives an infinity,
// underflow a zero. Absent for anything else.
std::optional<double> parse_float_text(std::string_view text);

// The text without the Unicode White_Space characters at both ends.
std::string_view trim_unicode_space(std::string_view text);

// ln(1 + x) by the fdlibm kernel, accurate also near x = 0; -1 gives -inf,
// below -1 NaN, +inf and NaN give themselves. Never fails.
double log1p_f64(double x);

// The decimal logarithm of x as (main, low): the two terms fdlibm adds last,
// main being log10(x) to double accuracy. +-0 gives (-inf, 0), a negative x
// (NaN, 0), an infinity or NaN (x + x, 0). Never fails.
std::pair<double, double> log10_extended(double x);

// The Euclidean norm of the magnitudes in `values` (which it may scale in
// place), given their largest value `max` (NaNs left out) and whether any is
// NaN: an infinite max wins over NaN, then NaN; computed without overflow or
// underflow of the squares. Never fails.
double scaled_hypot(std::span<double> values, double max, bool any_nan);

}  // namespace vq
