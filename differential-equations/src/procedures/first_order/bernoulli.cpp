// The Bernoulli equation y' + p y = q y^n through v = y^(1-n), which obeys
// the linear v' + (1-n) p v = (1-n) q: y^(1-n) = q/p + (y0^(1-n) - q/p)
// e^(-(1-n) p t).
#include <algorithm>
#include <cmath>
#include <optional>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {
namespace {

constexpr const char* kUnreached = "the solution reaches zero or becomes unbounded before t";

// y from the logarithms of the two terms of v = y0^m e^x + r (1 - e^x),
// x = -m p t, for inputs whose y0^m or r = q/p leaves the normal doubles
// while y need not (n = 1e300 with y0 = 0.5 gives y = 0.18394 at t = 1).
// Each term's logarithm is taken over m at once, ln(y0^m e^x)/m = ln y0 - p t
// and ln|r (1 - e^x)|/m, so that neither the terms nor their logarithms
// overflow; ln y is the larger one's plus log1p of the other's ratio to it,
// over m. r comes as its sign and ln|r|.
PyResult bernoulli_by_logarithms(double m, double p, int r_sign, double ln_r, double y0, double t) {
  // The sign of x from those of its factors, which a product outside the
  // doubles keeps; and x itself from the logarithms of the factors where the
  // partial product m p or x left the normal doubles with its digits.
  const int x_sign = t == 0 ? 0 : (m < 0) == (p < 0) ? -1 : 1;
  const double mp = m * p;
  double x = -mp * t;
  const auto normal = [](double v) { return std::isfinite(v) && std::fabs(v) >= 2.2250738585072014e-308; };
  const bool x_from_logs = x_sign != 0 && (!normal(mp) || !normal(x));
  const double ln_x =
      x_from_logs ? std::log(std::fabs(m)) + std::log(std::fabs(p)) + std::log(t) : std::log(std::fabs(x));
  if (x_from_logs) x = x_sign * std::exp(ln_x);
  const double first = std::log(y0) - p * t;  // ln(y0^m e^x) / m
  double ln_y = first;
  // ln v - ln(y0^m e^x): the second term's share of v.
  double share = 0.0;
  if (r_sign != 0 && x_sign != 0) {
    // r (1 - e^x) = -r expm1(x): its sign, and its logarithm over m. Where x
    // is so small that expm1(+-x) is x itself to every digit, it is ln|x|.
    const bool positive = (r_sign < 0) == (x_sign > 0);
    const double ln_expm1 = std::fabs(x) < 1e-20 ? ln_x : x > 0 ? std::log(-std::expm1(-x)) : std::log(-std::expm1(x));
    // The gap between the two logarithms, ln(y0^m e^x) - ln|r (1 - e^x)|,
    // formed without the -p t that both share for x > 0, which may be
    // beyond the doubles where the gap is not.
    const double gap = ((m * std::log(y0) - ln_r) - ln_expm1) + std::min(x, 0.0);
    const double second = x > 0 ? (ln_r + ln_expm1) / m - p * t : (ln_r + ln_expm1) / m;
    if (positive) {
      const double log1p_other = std::log1p(std::exp(-std::fabs(gap)));
      ln_y = (gap >= 0 ? first : second) + log1p_other / m;
      share = gap >= 0 ? log1p_other : log1p_other - gap;
    } else {
      // v = y0^m e^x - |r (1 - e^x)| is positive only while the first is larger.
      if (!(gap > 0)) return py_value_error(kUnreached);
      share = std::log1p(-std::exp(-gap));
      ln_y = first + share / m;
    }
  }
  // The test of the direct form, v <= 1e-12 y0^m when r <= 0: x + share is
  // ln(v / y0^m).
  if (r_sign <= 0 && x + share <= std::log(1e-12)) return py_value_error(kUnreached);
  const Val y = checked_exp(Val(ln_y));
  const double value = VQ_TRY(as_f64(VQ_TRY(y.result())));
  // y > 0 exactly. Below every double it is 0.0, as the direct form's power
  // gives it where e^x stays inside the doubles; between, in the subnormals,
  // it keeps few of its digits.
  if (value == 0) return result_dict({{"y", finite_result(y)}});
  if (value < 2.2250738585072014e-308)
    return py_value_error("the result is smaller than the smallest number this program can represent (about 1e-308)");
  return result_dict({{"y", finite_result(y)}});
}

PyResult bernoulli_direct(const Val& m, const Val& r, const Val& w, const Val& v, const Val& E, const Val& p,
                          const Val& q, const Val& n, const Val& y0, const Val& t);
PyResult bernoulli_wide(const Val& p_, const Val& q_, const Val& n_, const Val& y0_, const Val& t_);
bool at_equilibrium(double m, const Val& p, const Val& q, const Val& y0);

PyResult bernoulli_equation(PyValue p_, PyValue q_, PyValue n_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({p_, q_, n_, y0_, t_}));
  const Val p = p_, q = q_, n = n_, y0 = y0_, t = t_;
  // n is 1 or not as typed: 1.0000000000000000001 is not, though its double is.
  if (VQ_TRY(is_true(p == 0)) || VQ_TRY(typed_order(n_, make_int(1))) == 0 || VQ_TRY(is_true(y0 <= 0)) ||
      VQ_TRY(is_true(t < 0))) {
    return py_value_error("needs p != 0, n != 1, y0 > 0 and t >= 0");
  }
  // An input among the subnormals has a double short of the digits typed,
  // and so has an n whose double is 1 where its typed value is not (1 - n is
  // 1e-19 as typed, 0 in doubles): the answer is worked out from the typed
  // values where that settles it.
  const bool n_beyond_its_double = VQ_TRY(is_true(n == 1));
  if (n_beyond_its_double) return bernoulli_wide(p, q, n, y0, t);
  if (any_subnormal({p_, q_, n_, y0_, t_})) {
    const PyResult typed = bernoulli_wide(p, q, n, y0, t);
    if (typed.ok() || typed.error() == py_value_error(kUnreached)) return typed;
  }
  const Val m = Val(1) - n;
  const Val r = q / p;
  const Val E = checked_exp(-m * p * t);
  const Val v = r + (pow(y0, m) - r) * E;
  const Val w = pow(y0, m);
  // y0^(1-n) beyond the double range (the runtime's Overflow) or below the
  // normal doubles, or q/p outside them: the same formula in logarithms,
  // where y itself may well lie inside the range. ln|r| is ln|q| - ln|p|
  // where the quotient has left the normal doubles.
  const bool r_lost = VQ_TRY(is_true(q != 0)) && !normal_double(r);
  const auto by_logarithms = [&]() -> PyResult {
    const double rf = VQ_TRY(as_f64(VQ_TRY(r.result()))), qf = VQ_TRY(as_f64(q_)), pf = VQ_TRY(as_f64(p_));
    const int r_sign = qf == 0 ? 0 : (qf < 0) == (pf < 0) ? 1 : -1;
    const double ln_r = r_lost ? std::log(std::fabs(qf)) - std::log(std::fabs(pf)) : std::log(std::fabs(rf));
    return bernoulli_by_logarithms(VQ_TRY(as_f64(VQ_TRY(m.result()))), pf, r_sign, ln_r, VQ_TRY(as_f64(y0_)),
                                   VQ_TRY(as_f64(t_)));
  };
  // An x = -m p t beyond the doubles, or a product m p that left the normal
  // doubles (p = 1.8e308 with n = 3.57), leaves their e^x infinite, 0 or NaN
  // while y need not be (n = 1e306, y0 = 1, t = 700 gives y = e^(-700)):
  // the logarithms take x from those of its factors.
  const double mf = VQ_TRY(as_f64(VQ_TRY(m.result()))), pf = VQ_TRY(as_f64(p_)), tf = VQ_TRY(as_f64(t_));
  const double mp = mf * pf;
  const bool x_lost = !std::isfinite(mp * tf) || (tf != 0 && !(std::fabs(mp) >= 2.2250738585072014e-308));
  if ((!w.ok() && w.error().kind == PyErrorKind::Overflow) || (w.ok() && !normal_double(w)) || r_lost || x_lost) {
    return by_logarithms();
  }
  // So does an e^x beyond the doubles, whose v is beyond them while y =
  // v^(1/m) need not be (it is below them where p t is beyond them), where
  // the forms below fail on it.
  const PyResult direct = bernoulli_direct(m, r, w, v, E, p, q, n, y0, t);
  if (!E.ok() && !direct.ok() && (recomputable_refusal(direct.error()) || direct.error() == not_finite_error())) {
    // y0^(1-n) = q/p is the equilibrium: y stays y0 at every time, where
    // the logarithms of the two terms would take v = y0^m e^x - r (e^x - 1)
    // for a difference of equal numbers. Decided exactly where 1 - n is a
    // whole number of moderate size.
    if (at_equilibrium(VQ_TRY(as_f64(VQ_TRY(m.result()))), p, q, y0))
      return result_dict({{"y", finite_result(y0)}});
    return by_logarithms();
  }
  // A v = y0^m e^x - r expm1(x) beyond the doubles whose root y = v^(1/m)
  // lies inside them (n = -200, y0 = 8, p = -1, t = 3 gives v near e^1021
  // and y = 160.7): the logarithms tell y; where they cannot either, the
  // direct form's refusal stands.
  if (E.ok() && !direct.ok() && direct.error() == not_finite_error()) {
    const PyResult logs = by_logarithms();
    if (logs.ok()) return logs;
  }
  return direct;
}

// Whether y0^m = q/p exactly, for a whole m of at most 64 in size (n = 2,
// 3, -1, ...); false for any other m.
bool at_equilibrium(double m, const Val& p, const Val& q, const Val& y0) {
  if (!(std::fabs(m) <= 64.0) || m != std::trunc(m)) return false;
  const PyResultOf<Rational> P = typed_rational(p), Q = typed_rational(q),
                                 Y0 = typed_rational(y0);
  if (!P || !Q || !Y0 || Y0->is_zero()) return false;
  Rational power(1);
  for (int i = 0; i < static_cast<int>(std::fabs(m)); ++i) power *= *Y0;
  if (m < 0) power = power.inverse();
  return power == *Q / *P;
}

// The direct form of the Bernoulli answer from the inputs as typed, where its
// doubles keep too few digits: v = y0^m e^x - r expm1(x), x = -m p t, which
// keeps the x that e^x rounds away next to 1, and y = v^(1/m), each as wide
// as v's terms need for y to keep its digits (1/m multiplies every rounding
// of v), with the reach test of the doubles' form on the settled v.
PyResult bernoulli_wide(const Val& p_, const Val& q_, const Val& n_, const Val& y0_, const Val& t_) {
  using namespace wide;
  const PyResultOf<Rational> p = typed_rational(p_), q = typed_rational(q_), n = typed_rational(n_),
                                 y0 = typed_rational(y0_), t = typed_rational(t_);
  if (!p || !q || !n || !y0 || !t) return not_finite_error();
  const Rational m = Rational(1) - *n, r = *q / *p, x = -(m * *p * *t);
  // v's sign and its share of y0^m at the last width.
  int sign = 0;
  double share = 0.0;
  const std::optional<double> y = settled_sum([&]() -> std::optional<Sum> {
    const Wide M(m), W = function(mpfr_exp, M * function(mpfr_log, Wide(*y0))), X(x), R(r);
    // For |x| >= 1, v = r + (w - r) e^x with its terms' sizes |r| + (|w| +
    // |r|) e^x, which an e^x beyond every range leaves infinite rather than
    // a difference of two infinities.
    Sum v;
    if (x.abs() < Rational(1)) {
      v = term(W * function(mpfr_exp, X)) + (r.is_zero() ? Sum{} : term(-(R * function(mpfr_expm1, X))));
    } else {
      const Wide E = function(mpfr_exp, X);
      v = Sum{R + (W - R) * E, magnitude(R) + (magnitude(W) + magnitude(R)) * E};
    }
    sign = v.value.sign();
    share = mpfr_get_d((v.value / W).raw(), MPFR_RNDN);
    if (sign <= 0) return v;
    // v beyond every range: y = v^(1/m) beyond them too, or 0.
    if (!mpfr_number_p(v.value.raw())) return m.sign() > 0 ? v : Sum{};
    // y and the sizes of its terms: its digits are v's over |m|.
    const Wide value = function(mpfr_exp, function(mpfr_log, v.value) / M);
    return Sum{value, value * (v.terms / v.value) / magnitude(M)};
  });
  if (!y || std::isnan(*y)) return recomputed_answer(y, not_finite_error()).result();
  // v tending to an equilibrium at or below zero counts as reaching it once
  // it has fallen to 1e-12 of its start, as in the doubles' form.
  if (sign <= 0 || (r.sign() <= 0 && share <= 1e-12)) return py_value_error(kUnreached);
  return result_dict({{"y", finite_result(recomputed_answer(y, not_finite_error()))}});
}

// The direct form of the Bernoulli answer: v = r + (w - r) E, w = y0^m, E =
// e^(-m p t), with its reach test, from the inputs as typed where v's terms
// cancel or m is small.
PyResult bernoulli_direct(const Val& m, const Val& r, const Val& w, const Val& v, const Val& E, const Val& p,
                          const Val& q, const Val& n, const Val& y0, const Val& t) {
  // v from two nearly opposite terms keeps few digits in doubles, so does a
  // y0^m next to q/p, whose difference e^x then weighs, and so does y =
  // v^(1/m) for n next to 1, where 1/m multiplies every rounding of v: each
  // is taken from the inputs as typed instead. The difference y0^m - q/p errs
  // by the roundings of both, which e^x carries into v: they cost v digits
  // only where they weigh against v itself (a growing e^x), not where q/p
  // outweighs them (a decaying or moderate one), and there the doubles
  // stand.
  const auto difference_weighs = [&] {
    return cancels(w - r, abs_value(w) + abs_value(r)) &&
           cancels(v, abs_value(r) + (abs_value(w) + abs_value(r)) * abs_value(E));
  };
  const bool delicate = cancels(v, abs_value(r) + abs_value((w - r) * E)) || difference_weighs() ||
                        VQ_TRY(is_true(abs_value(m) < 0.01));
  if (delicate) return bernoulli_wide(p, q, n, y0, t);
  // v tending to an equilibrium at or below zero counts as reaching it once
  // it has fallen to 1e-12 of its start: y has reached zero (n < 1) or blown
  // up (n > 1) for every purpose of the answer.
  if (VQ_TRY(is_true(v <= 0)) || (VQ_TRY(is_true(r <= 0)) && VQ_TRY(is_true(v <= 1e-12 * w)))) {
    return py_value_error(kUnreached);
  }
  return result_dict({{"y", finite_result(pow(v, Val(1) / m))}});
}

}  // namespace

VQ_PROCEDURE_ROW(bernoulli_equation){
    .key = "bernoulli_equation",
    .inputs = {"p", "q", "n", "y0", "t"},
    .run = call_procedure<bernoulli_equation>,
};

}  // namespace vq
