/*
 * Reruns a formula at growing binary precision until two successive widths agree, then gives its
 * value as a double. The working precision is shared runtime state, so the formula must do its
 * conversions and function calls inside the closure, where each pass has already set the width. A
 * failed value ends the widening at once and is returned as it is.
 */
#include "procedures/extended.h"

#include <algorithm>
#include <cmath>

#include "handwritten/complex_mp.h"
#include "numeric/mpmath.h"
#include "numeric/pympf/context.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {

bool cancels(const Val& sum, const Val& spread) {
  if (!sum.ok() || !spread.ok()) return false;
  PyResultOf<double> s = as_f64(sum.value());
  PyResultOf<double> m = as_f64(spread.value());
  if (!s.ok() || !m.ok()) return false;
  // Terms 1 and -0.95 give 1.95 > 0.5, a cancellation; 1 and -0.5 give 1.5 against 5, none.
  // All-zero terms compare 0 > 0 and also give false.
  return *m > 10.0 * std::fabs(*s);
}

Val at_extended_precision(const std::function<Val()>& f) {
  // The last width's value, which the next is judged by, and its float.
  std::optional<wide::Wide> narrow;
  mpfr_prec_t narrow_bits = 0;
  Val last;
  const std::optional<Val> settled = wide::widen<Val>(
      static_cast<mpfr_prec_t>(wide::kWideBits), wide::kWidestWidth, [&](mpfr_prec_t bits) -> wide::Widened<Val> {
        wide::Widened<Val> out;
        MpPrecisionGuard guard;
        PyResultOf<uint64_t> entered = mp_enter_precision("workprec", make_int(static_cast<int64_t>(bits)));
        if (!entered.ok()) {
          out.result = Val(std::move(entered).error());
          return out;
        }
        const Val result = f();
        if (!result.ok()) {
          out.result = result;
          return out;
        }
        // Rounded to a double while the precision is still this width's.
        last = float_value(result);
        std::optional<MpFloat> value = value_to_mpfloat(result.value());
        // A result with no MpFloat form cannot be compared between widths, so its double is final.
        if (!last.ok() || !value) {
          out.result = last;
          return out;
        }
        wide::Wide here(std::move(*value));
        if (narrow) {
          const wide::Settled s = wide::settled_between(*narrow, narrow_bits, here, wide::magnitude(here), bits);
          if (s.value) {
            out.result = last;
            return out;
          }
          // At least doubles, with the needed width rounded up to a multiple of 64: from 256 bits,
          // a need of 700 gives 704, a need of 300 gives 512.
          out.next = std::max(2 * bits, (s.needs_bits + 63) / 64 * 64);
        }
        narrow = std::move(here);
        narrow_bits = bits;
        return out;
      });
  return settled ? *settled : last;
}

Val extended(const Val& x) {
  if (!x.ok()) return x;
  const PyValue args[] = {x.value()};
  return mpmath_call("mpf", args, {});
}

Val extended_fn(std::string_view name, const Val& x) {
  if (!x.ok()) return x;
  const PyValue args[] = {x.value()};
  return mpmath_call(name, args, {});
}

}  // namespace vq
