/*
 * Writes numbers in fixed notation through std::to_chars, after giving NaN and the infinities
 * their own spellings.
 */
#include "record/number_text.h"

#include <charconv>
#include <cmath>

namespace vq {
namespace {

template <class F>
std::string plain(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Without an exponent the text can be long: -5e-324 takes 327 characters.
  char buf[400];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string plain_decimal(double value) { return plain(value); }
std::string plain_decimal_f32(float value) { return plain(value); }

}  // namespace vq
