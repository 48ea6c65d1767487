#pragma once
// Complex numbers whose parts are runtime values (mpf at the working
// precision) and the poles of a rational function's exact denominator. Every
// operation goes through the runtime's operators, so each one rounds to the
// working precision in force; multiplicities come from the exact square-free
// factorization, never from comparing computed roots.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "symbolic/poly.h"

namespace vq {

struct ComplexMp {
  PyValue re;
  PyValue im;
};

// One distinct root of a denominator and its multiplicity (at least 1).
struct Pole {
  ComplexMp root;
  uint32_t multiplicity = 1;
};

// Holds the thread's working precision found at construction and puts it back
// when it goes out of scope, so that every way out of a computation restores it.
class MpPrecisionGuard {
 public:
  MpPrecisionGuard();
  ~MpPrecisionGuard();
  MpPrecisionGuard(const MpPrecisionGuard&) = delete;
  MpPrecisionGuard& operator=(const MpPrecisionGuard&) = delete;
  uint64_t saved() const { return saved_; }

 private:
  uint64_t saved_;
};

// mpf(0) at the working precision (a float 0.0 in double mode). Never fails.
PyValue mpf_zero();
// (x, mpf(0)). Never fails.
ComplexMp real_to_complex(PyValue x);
// mpf(numerator) / denominator at the working precision; the runtime's errors.
PyResult rational_to_mpf(const Rational& c);
// Each rational as (rational_to_mpf(c), mpf(0)), in order; the first failure.
PyResultOf<std::vector<ComplexMp>> rationals_to_complex(const std::vector<Rational>& coefficients);
// A copy of the list. Never fails.
std::vector<ComplexMp> clone_complex_list(const std::vector<ComplexMp>& list);

// a + b and a - b part by part; the runtime's errors.
PyResultOf<ComplexMp> complex_add(const ComplexMp& a, const ComplexMp& b);
PyResultOf<ComplexMp> complex_sub(const ComplexMp& a, const ComplexMp& b);
// (a.re b.re - a.im b.im, a.re b.im + a.im b.re); the runtime's errors.
PyResultOf<ComplexMp> complex_mul(const ComplexMp& a, const ComplexMp& b);
// The value at z of the polynomial of the ascending exact coefficients by
// Horner's rule, each step as complex_mul and complex_add compute it from
// rational_to_mpf's coefficients, bit for bit; their errors.
PyResultOf<ComplexMp> complex_polynomial_value(const std::vector<Rational>& ascending, const ComplexMp& z);
// a / b, or nothing when b converts to the double zero in both parts and in
// its squared modulus; the runtime's errors.
PyResultOf<std::optional<ComplexMp>> complex_div(const ComplexMp& a, const ComplexMp& b);
// |a| from the doubles of both parts (infinity when one is infinite and the
// other NaN); the conversions' errors.
PyResultOf<double> complex_abs(const ComplexMp& a);
// e^a = (e^re cos im, e^re sin im) in multiple precision; Unsupported "mp
// function" at 53 bits or fewer, and the errors of the elementary functions.
PyResultOf<ComplexMp> complex_exp(const ComplexMp& a);

// The distinct roots of D with their multiplicities: the exact square-free
// factors of D in their order, a linear factor solved directly, each other one
// by the Durand-Kerner iteration at 300 extra bits (at most 500 sweeps, then
// tiny parts cleaned and the roots sorted by (|im|, re)). Fails with Other
// "NoConvergence", and the runtime's errors; the working precision is the
// caller's again on every way out.
PyResultOf<std::vector<Pole>> denominator_poles(const Poly& D);

}  // namespace vq
