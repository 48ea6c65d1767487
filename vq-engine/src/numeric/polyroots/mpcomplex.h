#pragma once
// Complex numbers over multiple-precision parts for the multiple-precision
// polynomial solver. Some intermediate sums round to nearest with ties toward
// zero, a mode MPFR lacks: they are decided from the exact sum here.
#include <cstdint>
#include <span>

#include "py/py.h"
#include "numeric/pympf.h"

namespace vq {

struct MpComplex {
  MpFloat re;
  MpFloat im;
};

// a + b (or a - b when `subtract`) rounded to `bits` (whole words) to nearest,
// ties toward zero. Never fails; NaN and infinities follow MPFR.
MpFloat mp_add_ties_toward_zero(const MpFloat& a, const MpFloat& b, uint64_t bits, bool subtract = false);
// x / d: the denominator c*c + d*d and the numerators from exact products at
// p + 10 bits with ties toward zero, then each part divided at p bits;
// ZeroDivision when the denominator is zero.
PyResultOf<MpComplex> mp_complex_div(const MpComplex& x, const MpComplex& d, uint64_t p);
// |z| at p bits: |re| or |im| when the other part is zero, else the square root
// of the sum of the exact squares taken at p + 4 bits with ties toward zero.
// Never fails.
MpFloat mp_complex_abs(const MpComplex& z, uint64_t p);
// The first largest element (a NaN never replaces and is never replaced); the
// sequence must not be empty.
const MpFloat& mp_max(std::span<const MpFloat> xs);

}  // namespace vq
