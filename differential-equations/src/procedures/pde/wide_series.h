#pragma once
// The three Fourier series of the PDE family worked out again from the exact
// values of their inputs, wider than the doubles and over the whole range of
// MPFR's exponents: to judge a value the doubles give where its terms are so
// much larger than it that their rounding may reach the digits shown, and to
// take the value from where the inputs lie at the ends of the doubles. MPFR
// stays in the source.
#include <cstdint>
#include <memory>
#include <optional>

#include "py/py.h"

namespace vq {

// A series' wide sum and the bound of its rounding.
struct WideSum;

// The N-term series at the exact inputs: the coefficient lists of the
// profiles and the numbers as the procedure received them, the point's place
// along its side (x/L, x/a) as typed; none where an input has no exact
// value.
std::shared_ptr<const WideSum> heat_series_wide(const PyValue& coeffs, const PyValue& L, const PyValue& alpha,
                                                int64_t N, const PyValue& x, const PyValue& t);
std::shared_ptr<const WideSum> string_series_wide(const PyValue& displacement, const PyValue& velocity,
                                                  const PyValue& L, const PyValue& c, int64_t N, const PyValue& x,
                                                  const PyValue& t);
std::shared_ptr<const WideSum> plate_series_wide(const PyValue& coeffs, const PyValue& a, const PyValue& b, int64_t N,
                                                 const PyValue& x, const PyValue& y);

// Whether `shown`, a value as an answer shows it (12 significant digits), is
// within one unit of its last digit of the sum; false where the sum is within
// its rounding of 0.
bool wide_sum_shows(const WideSum& sum, double shown);
// The double nearest the sum: a subnormal double or 0 below the normal ones,
// an infinity beyond them; none where the sum is within its rounding of 0.
std::optional<double> wide_sum_nearest(const WideSum& sum);

}  // namespace vq
