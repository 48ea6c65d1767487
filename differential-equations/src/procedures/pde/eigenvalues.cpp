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

// Whether mu cos(mu L) + h sin(mu L) is positive, given its float `value`:
// the float's sign where the value is beyond the rounding of its terms
// (that of mu L, moved by up to mu L units of its last place, times mu and
// h); from the exact mu, L and h in 256 bits within it, where the root lies
// within rounding of a zero of cos(mu L) (h next to 0) or of sin(mu L) (h
// very large) and the float's sign is that of its rounding.
PyResultOf<bool> robin_positive(const Val& mu, const Val& L, const Val& h, const Val& value) {
  const double m = VQ_TRY(as_f64(VQ_TRY(mu.result()))), l = VQ_TRY(as_f64(VQ_TRY(L.result())));
  const double k = VQ_TRY(as_f64(VQ_TRY(h.result()))), v = VQ_TRY(as_f64(VQ_TRY(value.result())));
  const double rounding = 8 * 2.220446049250313e-16 * (std::fabs(m) + std::fabs(k)) * (1 + std::fabs(m * l));
  if (std::fabs(v) > rounding) return v > 0;
  using namespace wide;
  const std::optional<Rational> Fm = exact_rational(mu), Fl = exact_rational(L), Fh = exact_rational(h);
  if (!Fm || !Fl || !Fh) return v > 0;
  const Wide wm(*Fm), wl(*Fl), wh(*Fh);
  const Wide argument = wm * wl;
  return (wm * function(mpfr_cos, argument) + wh * function(mpfr_sin, argument)).sign() > 0;
}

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
  // Valid inputs reach the width test within about 52 halvings; the bound
  // only keeps a pathological bracket from looping, and its last bracket is
  // used as it stands.
  for (int iteration = 0; iteration < 200; ++iteration) {
    const Val mid = (lo + hi) / 2;
    const Val f_mid = robin_condition(mid);
    const bool mid_positive = VQ_TRY(robin_positive(mid, L, h, f_mid));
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
