#include "procedures/extended.h"

#include <cmath>

#include "handwritten/complex_mp.h"
#include "numeric/mpmath.h"
#include "numeric/pympf/context.h"
#include "py/convert.h"

namespace vq {

bool cancels(const Val& sum, const Val& spread) {
  if (!sum.ok() || !spread.ok()) return false;
  PyResultOf<double> s = as_f64(sum.value());
  PyResultOf<double> m = as_f64(spread.value());
  if (!s.ok() || !m.ok()) return false;
  return *m > 10.0 * std::fabs(*s);
}

Val at_extended_precision(const std::function<Val()>& f) {
  Val result;
  {
    MpPrecisionGuard guard;
    PyResultOf<uint64_t> entered = mp_enter_precision("workdps", make_int(kExtendedDigits));
    if (!entered.ok()) return std::move(entered).error();
    result = f();
    if (!result.ok()) return result;
    // Rounded to a double while the precision is still the extended one.
    result = float_value(result);
  }
  return result;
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
