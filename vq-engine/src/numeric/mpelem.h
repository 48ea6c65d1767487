#pragma once
// Elementary functions of one real argument above double precision: the
// entry the mpmath work-alike asks first, and the engine's fixed-point kernels
// for the exponential, sine and cosine (argument reduction by ln 2 or pi/2,
// guard bits, a second reduction when the reduced argument cancels). Every
// other function is MPFR's, rounded to nearest with ties to even.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bignum.h"
#include "py/py.h"
#include "numeric/pympf.h"

namespace vq {

// name(x) at the working precision as an mpf, for "ln", "exp", "log", "sin",
// "cos", "tan", "sec", "csc", "cot", "sqrt", "asin", "acos", "atan", "sinh",
// "cosh", "tanh", "fabs", "expm1", "log1p". Declines (nothing) at 53 bits or
// fewer, for any other name and for an argument that is not a real number.
// Fails with Unsupported "mpc" for a logarithm, square root, arcsine or
// arccosine outside the real domain, ZeroDivision for csc, cot of zero,
// Unsupported "mpmath.{name} of a tiny argument" for expm1, log1p below about
// 2**-4080, Overflow when expm1 or log1p overflows on the final rounding.
std::optional<PyResult> mp_elementary(std::string_view name, const PyValue& x);

// An MPFR function of one argument with its rounding mode.
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
// f(x) by MPFR, rounded to nearest at `bits`, holding the thread's constants
// borrow for the call (MPFR's functions may use its cached constants). Never
// fails.
MpFloat mp_library_unary(MpfrUnary f, const MpFloat& x, uint64_t bits);

// e**x rounded to p bits: the fixed-point kernel for p <= 1024 and |x| < 1e6,
// MPFR's exponential otherwise (an overflow gives an infinity). Never fails.
MpFloat mp_exp_fixed(const MpFloat& x, uint64_t p);
// sin x (which 0) or cos x (which 1) rounded to p bits by the fixed-point
// kernel; nothing for p > 1024, |x| >= 1e15, NaN, infinities, zero, or a
// reduced argument that stays cancelled after the second reduction.
std::optional<MpFloat> mp_sincos_fixed(const MpFloat& x, uint64_t p, int which);
// sin x at p bits: the kernel, else MPFR's sine. Never fails.
MpFloat mp_sin(const MpFloat& x, uint64_t p);
// cos x at p bits: the kernel, else MPFR's cosine. Never fails.
MpFloat mp_cos(const MpFloat& x, uint64_t p);
// x - k*pi/2 as a fixed-point integer with `bits` fractional bits (pi/2 with
// 96 guard bits when `big`, else 32); nothing for NaN, the infinities or an
// unavailable constant.
std::optional<BigInt> mp_reduce_half_pi(const MpFloat& x, bool big, int64_t k, uint64_t bits);

// sqrt(r) * t reduced by whole turns to [-pi, pi] and rounded once to a
// double: an angle whose sine and cosine are those of the exact product, for
// a rational r >= 0 and a finite t (NaN otherwise). Never fails.
double mp_root_phase(const Rational& radicand, double t);

}  // namespace vq
