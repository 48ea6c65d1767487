#pragma once
// The complex arithmetic of complex_mp.h on working storage: the same
// operations in the same order, each part rounded as the runtime's operators
// round it, written in place into MpCells instead of new values. The inverse
// Laplace helper and the root finder run their sweeps and series on it.
#include <cstdint>

#include "handwritten/complex_mp.h"
#include "numeric/mpwork.h"
#include "py/py.h"

namespace vq {

struct MpPair {
  MpCell re;
  MpCell im;
};

// sqrt(x^2 + y^2) of two doubles without overflow, infinity winning over NaN.
double complex_modulus(double x, double y);

class ComplexRun {
 public:
  // At the working precision `bits` (above 53 bits).
  explicit ComplexRun(uint64_t bits);

  // The parts of c exactly, at the run's precision or more; the conversion's
  // Type error for a part that is not a number.
  PyResultOf<MpPair> pair(const ComplexMp& c) const;
  // (re, im) exactly. Never fails.
  static MpPair pair(double re, double im);
  // mpf values holding the parts exactly. Never fails.
  static ComplexMp value(const MpPair& a);

  // r = a + b, a - b part by part; r may be a or b. Never fails.
  void add(MpPair& r, const MpPair& a, const MpPair& b);
  void sub(MpPair& r, const MpPair& a, const MpPair& b);
  // r = (a.re b.re - a.im b.im, a.re b.im + a.im b.re); r may be a or b.
  // Never fails.
  void mul(MpPair& r, const MpPair& a, const MpPair& b);
  // r = a / b as complex_div computes it, true; false with r unchanged when
  // complex_div has no quotient; ZeroDivision when the squared modulus is
  // zero without that. r may be a or b.
  PyResultOf<bool> div(MpPair& r, const MpPair& a, const MpPair& b);
  // Whether complex_div has no quotient by b: both parts are zero as doubles.
  static bool no_quotient(const MpPair& b);
  // r = a / b as complex_div computes it, for any b that is not zero as an
  // mpf however small its doubles; ZeroDivision when the squared modulus is
  // zero. r may be a or b.
  PyStatus quotient(MpPair& r, const MpPair& a, const MpPair& b);
  // |a| as complex_abs gives it. Never fails.
  static double abs(const MpPair& a);
  // The real arithmetic of the run.
  MpRun& real() { return run_; }

 private:
  MpRun run_;
  MpCell t1_, t2_, t3_, t4_, t5_;
};

}  // namespace vq
