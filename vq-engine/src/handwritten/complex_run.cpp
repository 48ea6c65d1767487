// Complex arithmetic on working storage, operation for operation that of
// complex_mp.cpp.
#include "handwritten/complex_run.h"

#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "base/num.h"

namespace vq {

double complex_modulus(double x, double y) {
  if ((std::isinf(x) && std::isnan(y)) || (std::isnan(x) && std::isinf(y))) {
    return std::numeric_limits<double>::infinity();
  }
  double parts[2] = {std::fabs(x), std::fabs(y)};
  const bool any_nan = std::isnan(parts[0]) || std::isnan(parts[1]);
  double max = 0.0;
  for (double p : parts) {
    if (!std::isnan(p) && p > max) max = p;
  }
  return scaled_hypot(std::span<double>(parts, 2), max, any_nan);
}

ComplexRun::ComplexRun(uint64_t bits) : run_(bits), t1_(bits), t2_(bits), t3_(bits), t4_(bits), t5_(bits) {}

PyResultOf<MpPair> ComplexRun::pair(const ComplexMp& c) const {
  MpPair r{VQ_TRY(mp_cell_of(c.re)), VQ_TRY(mp_cell_of(c.im))};
  mp_cell_widen(r.re, run_.bits());
  mp_cell_widen(r.im, run_.bits());
  return r;
}

MpPair ComplexRun::pair(double re, double im) { return MpPair{mp_cell(re), mp_cell(im)}; }

ComplexMp ComplexRun::value(const MpPair& a) { return ComplexMp{mp_cell_value(a.re), mp_cell_value(a.im)}; }

void ComplexRun::add(MpPair& r, const MpPair& a, const MpPair& b) {
  run_.add(r.re, a.re, b.re);
  run_.add(r.im, a.im, b.im);
}

void ComplexRun::sub(MpPair& r, const MpPair& a, const MpPair& b) {
  run_.sub(r.re, a.re, b.re);
  run_.sub(r.im, a.im, b.im);
}

void ComplexRun::mul(MpPair& r, const MpPair& a, const MpPair& b) {
  // Every product before r is written, so that r may be an operand.
  run_.mul(t1_, a.re, b.re);
  run_.mul(t2_, a.im, b.im);
  run_.mul(t3_, a.re, b.im);
  run_.mul(t4_, a.im, b.re);
  run_.sub(r.re, t1_, t2_);
  run_.add(r.im, t3_, t4_);
}

bool ComplexRun::no_quotient(const MpPair& b) {
  // The squared modulus of parts that are zero as doubles is zero as a double.
  return mpf_to_f64(b.re.raw()) == 0.0 && mpf_to_f64(b.im.raw()) == 0.0;
}

PyResultOf<bool> ComplexRun::div(MpPair& r, const MpPair& a, const MpPair& b) {
  if (no_quotient(b)) return false;
  VQ_TRY(quotient(r, a, b));
  return true;
}

PyStatus ComplexRun::quotient(MpPair& r, const MpPair& a, const MpPair& b) {
  // t5 = b.re b.re + b.im b.im, the squared modulus.
  run_.mul(t1_, b.re, b.re);
  run_.mul(t2_, b.im, b.im);
  run_.add(t5_, t1_, t2_);
  // t1 = a.re b.re + a.im b.im and t3 = a.im b.re - a.re b.im, the numerators.
  run_.mul(t1_, a.re, b.re);
  run_.mul(t2_, a.im, b.im);
  run_.add(t1_, t1_, t2_);
  run_.mul(t3_, a.im, b.re);
  run_.mul(t4_, a.re, b.im);
  run_.sub(t3_, t3_, t4_);
  if (!run_.div(r.re, t1_, t5_)) return py_zero_division();
  if (!run_.div(r.im, t3_, t5_)) return py_zero_division();
  return Unit{};
}

double ComplexRun::abs(const MpPair& a) { return complex_modulus(mpf_to_f64(a.re.raw()), mpf_to_f64(a.im.raw())); }

}  // namespace vq
