#pragma once
// Precision contexts: "workprec", "workdps", "extraprec" and "extradps" change
// the thread's working precision for the length of one computation. The caller
// hands the returned previous precision to mp_restore_precision (mpprec.h) on
// every way out, errors included.
#include <cstdint>
#include <string_view>

#include "py/py.h"

namespace vq {

// Enters the context `name` with the amount `value` (any number that as_f64
// takes) and returns the previous working precision: "workprec" sets value
// bits, "workdps" the bits of value decimal digits, "extradps" adds the bits
// of value digits less 3, "extraprec" and any other name add value bits. Fails
// with as_f64's error for a non-number, with Unsupported "a precision beyond
// 16777216 bits" above kMaxMpPrecision, and with Unsupported "a precision below
// 1 bit" when "extradps" would go below zero; the precision is unchanged on failure.
PyResultOf<uint64_t> mp_enter_precision(std::string_view name, const PyValue& value);

}  // namespace vq
