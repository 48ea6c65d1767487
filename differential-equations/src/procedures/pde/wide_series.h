#pragma once
// The three Fourier series of the PDE family worked out again in 256 bits
// from the exact values of their inputs, to judge a value the doubles give
// where its terms are so much larger than it that their rounding may reach
// the digits shown. MPFR stays in the source.
#include <cstdint>

#include "py/py.h"

namespace vq {

// Whether `shown`, a series value as an answer shows it (12 significant
// digits), is within one unit of its last digit of the N-term series at the
// exact inputs: the coefficient lists of the profiles and the numbers as the
// procedure received them. False where the series cannot be worked out
// (an input with no exact value) or its wide value is too small for its own
// rounding to tell.
bool heat_series_shown_right(const PyValue& coeffs, const PyValue& L, const PyValue& alpha, int64_t N,
                             const PyValue& x, const PyValue& t, double shown);
bool string_series_shown_right(const PyValue& displacement, const PyValue& velocity, const PyValue& L,
                               const PyValue& c, int64_t N, const PyValue& x, const PyValue& t, double shown);
bool plate_series_shown_right(const PyValue& coeffs, const PyValue& a, const PyValue& b, int64_t N, const PyValue& x,
                              const PyValue& y, double shown);

}  // namespace vq
