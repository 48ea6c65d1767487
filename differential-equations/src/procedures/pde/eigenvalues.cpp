// The eigenvalue problems of the PDE family: y'' + lambda y = 0 on [0, L]
// with y(0) = 0 and a Robin end y'(L) + h y(L) = 0 (a root found by
// bisection), and with Dirichlet or Neumann ends (closed forms).
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "procedures.h"
#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/text.h"

namespace vq {

namespace {

// A value of the bisection as a double; its error for an error or a value
// that is not a number.
PyResultOf<double> f64(const Val& v) {
  if (!v.ok()) return v.error();
  if (v.value().is(PyKind::Float)) return v.value().as_float();
  return as_f64(v.value());
}

// The sign of mu cos(mu L) + h sin(mu L) from its float `value`, where the
// value is beyond the rounding of its terms (that of mu L, moved by up to mu L
// units of its last place, times mu and h); none within it, where the root
// lies within rounding of a zero of cos(mu L) (h next to 0) or of sin(mu L)
// (h very large) and the float's sign is that of its rounding.
std::optional<bool> float_sign(double mu, double L, double h, double value) {
  const double rounding = 8 * 2.220446049250313e-16 * (std::fabs(mu) + std::fabs(h)) * (1 + std::fabs(mu * L));
  if (std::fabs(value) > rounding) return value > 0;
  return std::nullopt;
}

// The sign of mu cos(mu L) + h sin(mu L) for doubles mu, L and h, from 128
// bits: mu L is exact there, and the correctly rounded sine and cosine leave
// the sum within 2^-120 of the sizes of its two terms; none within that.
std::optional<bool> wide_sign(double mu, double L, double h) {
  MpFloat m(128), l(128), k(128), argument(128), sine(128), cosine(128), sum(128), rest(128);
  mpfr_set_d(m.raw(), mu, MPFR_RNDN);
  mpfr_set_d(l.raw(), L, MPFR_RNDN);
  mpfr_set_d(k.raw(), h, MPFR_RNDN);
  mpfr_mul(argument.raw(), m.raw(), l.raw(), MPFR_RNDN);
  {
    MpConstsBorrow borrow;
    mpfr_sin_cos(sine.raw(), cosine.raw(), argument.raw(), MPFR_RNDN);
  }
  mpfr_mul(sum.raw(), m.raw(), cosine.raw(), MPFR_RNDN);
  mpfr_mul(rest.raw(), k.raw(), sine.raw(), MPFR_RNDN);
  mpfr_add(sum.raw(), sum.raw(), rest.raw(), MPFR_RNDN);
  const double size = std::fabs(mu) + std::fabs(h);
  if (mpfr_cmpabs_ui(sum.raw(), 0) == 0 || std::fabs(mpfr_get_d(sum.raw(), MPFR_RNDN)) <= 0x1p-120 * size)
    return std::nullopt;
  return mpfr_sgn(sum.raw()) > 0;
}

// Whether the condition is positive at mu, from the exact mu, L and h: in 128
// bits, and in 256 where those leave it open; the float's sign for values
// that have no exact one.
PyResultOf<bool> exact_positive(const Val& mu, const Val& L, const Val& h, const Val& value) {
  if (mu.ok() && L.ok() && h.ok() && mu.value().is(PyKind::Float) && L.value().is(PyKind::Float) &&
      h.value().is(PyKind::Float)) {
    if (const std::optional<bool> sign = wide_sign(mu.value().as_float(), L.value().as_float(), h.value().as_float()))
      return *sign;
  }
  using namespace wide;
  const std::optional<Rational> Fm = exact_rational(mu), Fl = exact_rational(L), Fh = exact_rational(h);
  if (!Fm || !Fl || !Fh) return VQ_TRY(f64(value)) > 0;
  const Wide wm(*Fm), wl(*Fl), wh(*Fh);
  const Wide argument = wm * wl;
  return (wm * function(mpfr_cos, argument) + wh * function(mpfr_sin, argument)).sign() > 0;
}

// The condition's sign: the float's beyond its rounding, else the exact one.
PyResultOf<bool> robin_positive(const Val& mu, const Val& L, const Val& h, const Val& value) {
  const std::optional<bool> sign = float_sign(VQ_TRY(f64(mu)), VQ_TRY(f64(L)), VQ_TRY(f64(h)), VQ_TRY(f64(value)));
  if (sign) return *sign;
  return exact_positive(mu, L, h, value);
}

// Whether every root from lo to hi shows the same answer: mu^2 and mu alike.
bool roots_shown_alike(double lo, double hi) { return shown_alike(lo * lo, hi * hi) && shown_alike(lo, hi); }

}  // namespace

PyResult robin_eigenvalues(PyValue L_in, PyValue h_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({L_in, h_in}));
  const Val L = L_in, h = h_in;
  const Val n = to_int(n_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(h <= 0)) || VQ_TRY(is_true(n < 1)))
    return py_value_error("needs L > 0, h > 0 and n >= 1");

  // mu cos(mu L) + h sin(mu L), each product mu L formed anew.
  const auto robin_condition = [&](const Val& mu) {
    return mu * math_fn("cos", mu * L) + h * math_fn("sin", mu * L);
  };

  // The n-th root lies strictly inside this bracket for h > 0: the condition
  // is h (-1)^(n+1) at the lower end and n pi/L (-1)^n at the upper end.
  Val lo = (n - 0.5) * std::numbers::pi / L;
  Val hi = n * std::numbers::pi / L;
  // A bracket beyond the doubles (L = 5e-324) holds a root beyond them.
  if (!VQ_TRY(is_true(hi <= Val(1.7976931348623157e308)))) return not_finite_error();
  bool lo_positive = VQ_TRY(robin_positive(lo, L, h, robin_condition(lo)));
  // The rounded ends may fall past the root when it lies within their
  // rounding of an end (h next to 0 or very large): each is moved out by
  // units in its last place until the condition has its sign there again,
  // (-1)^(n+1) below and (-1)^n above.
  const bool odd = VQ_TRY(is_true(n % 2 == 1));
  for (int unit = 0; unit < 64 && lo_positive != odd; ++unit) {
    lo = std::nextafter(VQ_TRY(as_f64(lo.value())), 0.0);
    lo_positive = VQ_TRY(robin_positive(lo, L, h, robin_condition(lo)));
  }
  for (int unit = 0; unit < 64 && VQ_TRY(robin_positive(hi, L, h, robin_condition(hi))) == odd; ++unit)
    hi = std::nextafter(VQ_TRY(as_f64(hi.value())), HUGE_VAL);
  // A root whose square leaves the doubles (L = 1e-308, where lo + hi would
  // too) has no eigenvalue to show.
  const double L_f = VQ_TRY(f64(L)), h_f = VQ_TRY(f64(h));
  if (!std::isfinite(VQ_TRY(f64(lo)) * VQ_TRY(f64(lo)))) return not_finite_error();
  // Near the root the float's sign is that of its rounding, and the exact one
  // costs a multiple-precision sine and cosine; once every root left in the
  // bracket shows one answer, whichever way the bisection goes on, the
  // float's sign serves as well.
  bool settled = false;
  // Valid inputs reach the width test within about 52 halvings; the bound
  // only keeps a pathological bracket from looping, and its last bracket is
  // used as it stands.
  for (int iteration = 0; iteration < 200; ++iteration) {
    const Val mid = (lo + hi) / 2;
    const Val f_mid = robin_condition(mid);
    const double value = VQ_TRY(f64(f_mid));
    std::optional<bool> sign = float_sign(VQ_TRY(f64(mid)), L_f, h_f, value);
    if (!sign && !settled) settled = roots_shown_alike(VQ_TRY(f64(lo)), VQ_TRY(f64(hi)));
    if (!sign && settled) sign = value > 0;
    const bool mid_positive = sign ? *sign : VQ_TRY(exact_positive(mid, L, h, f_mid));
    if (mid_positive == lo_positive) {
      lo = mid;
      lo_positive = mid_positive;
    } else {
      hi = mid;
    }
    if (VQ_TRY(is_true(hi - lo <= 4e-16 * hi))) break;
  }
  const Val mu = (lo + hi) / 2;
  // Both outputs are rounded from the unrounded root.
  return result_dict({{"lambda_n", finite_result(mu * mu)}, {"sqrt_lambda", finite_result(mu)}});
}

VQ_PROCEDURE_ROW(robin_eigenvalues){
    .key = "robin_eigenvalues",
    .inputs = {"L", "h", "n"},
    .run = call_procedure<robin_eigenvalues>,
};

PyResult sturm_liouville_eigenvalues(PyValue bc, PyValue L_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({L_in}));
  const Val L = L_in;
  const Val n = to_int(n_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(n < 1))) return py_value_error("needs L > 0 and n >= 1");

  const PyValue mixed = make_tuple({make_str("dirichlet-neumann"), make_str("neumann-dirichlet")});
  const PyValue eigenfunction_names = make_dict({
      {make_str("dirichlet-dirichlet"), make_str("sin")},
      {make_str("dirichlet-neumann"), make_str("sin")},
      {make_str("neumann-dirichlet"), make_str("cos")},
      {make_str("neumann-neumann"), make_str("cos")},
  });
  // One Neumann and one Dirichlet end shift the wave number by half a mode.
  const Val k = VQ_TRY(is_true(py_contains(mixed, bc))) ? (n - 0.5) * std::numbers::pi / L : n * std::numbers::pi / L;
  // Any other choice fails here, after k: the runner only ever passes the
  // four that the input declares.
  const PyValue fn = VQ_TRY(get_item(eigenfunction_names, bc));

  const PyValue lambda_n = VQ_TRY(finite_result(k * k).result());
  const PyValue sqrt_lambda = VQ_TRY(finite_result(k).result());
  // The number in the text is the rounded k written as a float's repr, so it
  // reads as the sqrt_lambda output does.
  const PyValue shown_k = VQ_TRY(finite_result(k).result());
  std::string eigenfunction(fn.as_str());
  eigenfunction += "(";
  eigenfunction += py_repr(shown_k);
  eigenfunction += " x)";
  return result_dict({{"lambda_n", lambda_n}, {"sqrt_lambda", sqrt_lambda}, {"eigenfunction", make_str_owned(std::move(eigenfunction))}});
}

VQ_PROCEDURE_ROW(sturm_liouville_eigenvalues){
    .key = "sturm_liouville_eigenvalues",
    .inputs = {"bc", "L", "n"},
    .run = call_procedure<sturm_liouville_eigenvalues>,
};

}  // namespace vq
