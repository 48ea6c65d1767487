// euler_error_exponential: Euler's method against the exact solution of
// y' = k y. On a linear equation each Euler step multiplies by 1 + h k, so
// both values come in closed form and no steps are taken.
//
// While the Euler factor 1 + h k is positive, the two values are compared
// through their ratio: (1 + hk)^n / e^(nkh) = e^(n (log1p(hk) - hk)), so the
// relative error is -expm1 of that exponent and the error is the exact value
// times it. Nothing is subtracted that nearly cancels, so the error keeps its
// digits however close Euler comes; the difference of the two rounded values
// would have lost them (and rounding 1 + hk before the n-th power loses n
// times its rounding).
#include <cmath>
#include <optional>

#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/numerical/typed_product.h"
#include "procedures/toolkit.h"
#include "py/convert.h"

namespace vq {

namespace {

// exact - euler, refused when the two agree too closely for their size.
Val guarded_difference(const Val& exact, const Val& euler) {
  const Val d = exact - euler;
  if (!d.ok()) return d;
  return cancellation_guard(d.value(), make_tuple({exact.value(), euler.value()}));
}

// The values of a positive Euler factor, formed from the ratio of Euler to
// exact: y_euler, y_exact, the error and the relative error (0.0 when the
// exact value is 0). u is hk as a float, `factor` 1 + hk rounded from the
// exact product: below 1/2 its logarithm is taken from it, as u rounded
// keeps few digits of a factor next to 0.
PyResult positive_factor_values(const Val& k, const Val& y0, const Val& h, const Val& n, double u, double factor) {
  const double steps = VQ_TRY(as_f64(n.value()));
  const bool small = factor < 0.5;
  const double log_factor = small ? std::log(factor) : std::log1p(u);
  // y0 e^x whole where e^x alone leaves the doubles and the product does
  // not (1e299 e^-778).
  const Val y_euler = exp_times(y0, Val(steps * log_factor));
  const Val y_exact = exp_times(y0, (k * n) * h);
  // E/X = e^(n (log1p(u) - u)) <= 1, so the relative error 1 - E/X lies in
  // [0, 1) and needs no guard. Where hk is so small that log1p(u) - u, about
  // -u^2/2, would fall among the subnormals or to 0, the relative error is n
  // u^2/2 to every digit (its next term is 2u/3 of it), taken as (n u/2) u,
  // and the error as the exact value times it with u scaled up by 2^600
  // until the last product: the error may well be a normal double (1e-255)
  // where the relative error is not (1e-317).
  const bool tiny = std::fabs(u) < 0x1p-500;
  const double half_nu = steps / 2 * u;
  const double relative =
      tiny ? half_nu * u : -std::expm1(steps * (small ? log_factor - u : log1p_less_argument(u)));
  const Val exact_is_zero = y_exact == 0;
  // An exact value below the double range leaves an Euler value below it too.
  const bool zero = VQ_TRY(is_true(exact_is_zero));
  const Val d = zero   ? y_exact - y_euler
                : tiny ? y_exact * Val(half_nu * std::ldexp(u, 600)) * Val(0x1p-600)
                       : y_exact * relative;
  // The relative error is a ratio of the two, whatever their size: only y0 =
  // 0, where both are 0, has none.
  const bool no_start = VQ_TRY(is_true(y0 == 0));
  return result_dict({
      {"y_euler", finite_result(y_euler)},
      {"y_exact", finite_result(y_exact)},
      {"error", finite_result(d)},
      {"relative_error", no_start ? Val(0.0) : finite_result(Val(relative))},
  });
}

// hk and 1 + hk of h and k as typed, each rounded to the nearest double, in
// double-double from the floats and their typed offsets; the factor comes out
// nonzero, so its sign is the exact factor's. Nothing where the rounding of
// either is in doubt by the bounds here, or the product is not a normal
// double far from the ends of the range: the exact fractions decide those.
struct EulerFactor {
  double u = 0.0, factor = 0.0;
};
std::optional<EulerFactor> euler_factor_in_doubles(const PyValue& h_in, const PyValue& k_in) {
  if (!h_in.is(PyKind::Float) || !k_in.is(PyKind::Float)) return std::nullopt;
  const double h = h_in.as_float(), k = k_in.as_float();
  const double p = h * k;
  if (!(std::fabs(p) >= 0x1p-900 && std::fabs(p) <= 0x1p900) || !product_error_exact(h, k, p)) return std::nullopt;
  // hk = h k + h dk + k dh + dh dk exactly, for the typed offsets dh, dk;
  // each offset is known to half a unit of its own (and a subnormal's step).
  const double dh = typed_offset(h_in), dk = typed_offset(k_in);
  const double e = product_error(h, k, p);
  const double cross = h * dk + k * dh;
  const double t = e + cross;
  // What hk may lie from p + t by: the offsets' own rounding, their product,
  // the rounding of cross and t, all taken generously.
  const double doubt = 0x1p-49 * (std::fabs(h * dk) + std::fabs(k * dh)) + 4 * std::fabs(dh * dk) +
                      0x1p-1000 * (std::fabs(h) + std::fabs(k) + 1) + 0x1p-51 * std::fabs(t);
  // The half gap to the nearer neighbour of a double, the smaller side.
  auto half_gap = [](double v) { return (std::fabs(v) - std::nextafter(std::fabs(v), 0.0)) / 2; };
  const double u = p + t;
  const double u_rest = sum_error(p, t, u);
  if (!std::isfinite(u) || !(std::fabs(u_rest) + doubt < 0.5 * half_gap(u))) return std::nullopt;
  // 1 + hk = a + b + u_rest within doubt, a + b = 1 + u exactly.
  const double a = 1 + u;
  const double b = sum_error(1.0, u, a);
  const double s = b + u_rest;
  const double v = a + s;
  const double v_rest = sum_error(a, s, v);
  const double factor_doubt = doubt + 0x1p-51 * std::fabs(s);
  if (v == 0 || !std::isfinite(v) || !(std::fabs(v_rest) + factor_doubt < 0.5 * half_gap(v))) return std::nullopt;
  return EulerFactor{u, v};
}

// hk and 1 + hk of h and k as typed, worked out in integers, each rounded
// once, and the sign of the exact factor; nothing where an input is not an
// int or a float or either value is not 0 or a normal double, whose rounding
// and errors the runtime's fractions decide.
struct ExactEulerFactor {
  double u = 0.0, factor = 0.0;
  bool positive = false;
};
std::optional<ExactEulerFactor> euler_factor_in_integers(const PyValue& h_in, const PyValue& k_in) {
  // Kept by the thread, so that their limbs are not allocated again.
  thread_local BigInt n, d, sum;
  if (!typed_product(h_in, k_in, n, d)) return std::nullopt;
  const std::optional<double> u = normal_ratio(n.raw(), d.raw());
  if (!u) return std::nullopt;
  mpz_add(sum.raw(), d.raw(), n.raw());
  const std::optional<double> factor = normal_ratio(sum.raw(), d.raw());
  if (!factor) return std::nullopt;
  // d is positive.
  return ExactEulerFactor{*u, *factor, mpz_sgn(sum.raw()) > 0};
}

}  // namespace

PyResult euler_error_exponential(PyValue k_in, PyValue y0_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({k_in, y0_in, h_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val k = k_in, y0 = y0_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0)) || !(VQ_TRY(is_true(1 <= n)) && VQ_TRY(is_true(n <= 10000))))
    return py_value_error("needs h > 0 and 1 <= n <= 10000");

  // hk and the Euler factor 1 + hk of h and k as typed, exactly, each
  // rounded once, and the factor's sign decided exactly: next to hk = -1 the
  // float product keeps few of the factor's digits, and h = 0.1, k = -10 is
  // the factor 0.
  if (const std::optional<EulerFactor> fast = euler_factor_in_doubles(h_in, k_in); fast && fast->factor > 0)
    return positive_factor_values(k, y0, h, n, fast->u, fast->factor);
  double u = 0.0, factor = 0.0;
  bool positive = false;
  if (const std::optional<ExactEulerFactor> exact = euler_factor_in_integers(h_in, k_in)) {
    u = exact->u;
    factor = exact->factor;
    positive = exact->positive;
  } else {
    const Val hk = VQ_TRY(typed_fraction(h) * typed_fraction(k));
    // A product beyond the doubles is the float product's infinity.
    const auto as_double = [&](const Val& exact) -> PyResultOf<double> {
      const Val rounded = float_value(exact);
      if (!rounded.ok() && rounded.error().kind == PyErrorKind::Overflow)
        return VQ_TRY(is_true(exact < 0)) ? -HUGE_VAL : HUGE_VAL;
      return as_f64(VQ_TRY(rounded.result()));
    };
    u = VQ_TRY(as_double(hk));
    const Val exact_factor = VQ_TRY(1 + hk);
    factor = VQ_TRY(as_double(exact_factor));
    positive = VQ_TRY(is_true(0 < exact_factor));
  }
  if (positive) return positive_factor_values(k, y0, h, n, u, factor);

  // An Euler factor of 0 or below: the Euler value alternates in sign (or is
  // 0), and far from the exact value but where |1 + hk| comes near e^(hk);
  // one floating power, not n products.
  const Val power = pow(Val(factor), n);
  if (!power.ok() && power.error().kind == PyErrorKind::Overflow)
    return py_value_error("the result is not finite (it overflows)");
  const Val y_euler = y0 * power;
  const Val y_exact = exp_times(y0, (k * n) * h);
  const Val d = guarded_difference(y_exact, y_euler);
  // Measured against the unrounded exact value. Where that is below the
  // doubles, from the logarithm of the ratio Euler/exact = (1 + hk)^n
  // e^(-n hk), whose sign is the power's; only y0 = 0, where both values are
  // 0, has no relative error to give.
  const Val exact_is_zero = y_exact == 0;
  Val relative = exact_is_zero;
  if (exact_is_zero.ok() && !exact_is_zero.value().as_bool()) {
    relative = finite_result(d / y_exact);
  } else if (exact_is_zero.ok()) {
    relative = 0.0;
    if (!VQ_TRY(is_true(y0 == 0))) {
      const double steps = VQ_TRY(as_f64(n.value()));
      const bool odd = VQ_TRY(is_true(n % 2 == 1));
      const double ratio = (odd ? -1.0 : 1.0) * std::exp(steps * (std::log(std::fabs(factor)) - u));
      relative = factor == 0 ? Val(1.0) : finite_result(Val(1.0 - ratio));
    }
  }
  return result_dict({
      {"y_euler", finite_result(y_euler)},
      {"y_exact", finite_result(y_exact)},
      {"error", finite_result(d)},
      {"relative_error", relative},
  });
}

VQ_PROCEDURE_ROW(euler_error_exponential){
    .key = "euler_error_exponential",
    .inputs = {"k", "y0", "h", "n"},
    .run = call_procedure<euler_error_exponential>,
};

}  // namespace vq
