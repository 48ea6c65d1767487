#include "numeric/pympf/context.h"

#include <cmath>
#include <string>

#include "base/saturate.h"
#include "numeric/mpprec.h"
#include "py/convert.h"

namespace vq {
namespace {

// log2(10) as the decimal-digit contexts have always used it; a more precise
// value would move some digit counts to another bit count.
constexpr double kLog2Of10 = 3.3219280948873626;

// Bits for the digits of x: the whole digits plus one, times log2(10),
// rounded half away from zero; at least 1.
uint64_t digits_to_bits(double x) {
  const double scaled = (std::trunc(x) + 1.0) * kLog2Of10;
  const uint64_t bits = saturating_trunc_u64(std::round(scaled));
  return bits == 0 ? 1 : bits;
}

PyError precision_too_high() {
  return py_unsupported("a precision beyond " + std::to_string(kMaxMpPrecision) + " bits");
}

}  // namespace

PyResultOf<uint64_t> mp_enter_precision(std::string_view name, const PyValue& value) {
  const double n = VQ_TRY(as_f64(value));
  const uint64_t current = current_mp_prec();

  // The sums would wrap in 64-bit arithmetic and a huge precision would only
  // exhaust memory at the first allocation, so both are refused here.
  uint64_t bits = 0;
  if (name == "workprec") {
    bits = saturating_trunc_u64(n);
  } else if (name == "workdps") {
    bits = digits_to_bits(n);
  } else if (name == "extradps") {
    uint64_t sum = 0;
    if (__builtin_add_overflow(current, digits_to_bits(n), &sum)) return precision_too_high();
    if (__builtin_sub_overflow(sum, uint64_t{3}, &bits)) return py_unsupported("a precision below 1 bit");
  } else {
    if (__builtin_add_overflow(current, saturating_trunc_u64(n), &bits)) return precision_too_high();
  }
  if (bits > kMaxMpPrecision) return precision_too_high();

  mp_set_precision(bits);
  return current;
}

}  // namespace vq
