// The Lorenz system x' = sigma (y - x), y' = x (rho - z) - y, z' = x y -
// beta z: its equilibria with the stability of the origin, and the Rayleigh
// parameter at which the symmetric pair C+- loses stability.
#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"

namespace vq {

PyResult lorenz_equilibria(PyValue sigma_in, PyValue rho_in, PyValue beta_in) {
  VQ_TRY(require_finite_inputs({sigma_in, rho_in, beta_in}));
  const Val sigma = sigma_in, rho = rho_in, beta = beta_in;
  if (VQ_TRY(is_true(sigma <= 0)) || VQ_TRY(is_true(beta <= 0)) || VQ_TRY(is_true(rho <= 0)))
    return py_value_error("needs sigma, rho, beta > 0");

  // The origin's Jacobian has one eigenvalue whose sign is that of rho - 1,
  // of rho as typed: 1.0000000000000001 lies past 1, though its double is 1.
  const int side = VQ_TRY(typed_sign([](const auto& rho) { return rho - 1; }, rho_in)).sign;
  const char* origin = side < 0 ? "asymptotically stable" : side > 0 ? "unstable" : "marginal (rho = 1)";
  // C+- exist only past rho = 1; the dict then has no x_c and no z_c.
  if (side <= 0) return result_dict({{"origin_stability", make_str(origin)}, {"count", 1}});
  // rho next to 1 leaves rho - 1 only the digits the two do not share, which
  // are those of rho as typed (1.0000000000000004 is 4e-16 past 1, its double
  // 4.44e-16); a product beta (rho - 1) beyond the normal doubles has lost
  // digits its root keeps, as has one of a subnormal beta: the root and the
  // difference are then those of the typed values.
  const Val excess = rho - 1;
  const bool near_one = cancels(excess, rho + 1);
  const Val product = beta * excess;
  const Val radius = normal_double(product) && !near_one && !any_subnormal({beta_in})
                         ? math_fn("sqrt", product)
                         : exact_sqrt(typed_fraction(beta) * (typed_fraction(rho) - 1));
  return result_dict({
      {"origin_stability", make_str(origin)},
      {"count", 3},
      {"x_c", finite_result(radius)},
      {"z_c", finite_result(near_one ? float_value(typed_fraction(rho) - 1) : excess)},
  });
}

PyResult lorenz_hopf_threshold(PyValue sigma_in, PyValue beta_in) {
  VQ_TRY(require_finite_inputs({sigma_in, beta_in}));
  const Val sigma = sigma_in, beta = beta_in;
  // sigma - beta - 1 of the inputs as typed, exactly: next to sigma = beta +
  // 1 the float difference keeps only the digits sigma and beta + 1 do not
  // share, and beta + 1 rounded may decide the condition the wrong way.
  const Val excess = (typed_fraction(sigma) - typed_fraction(beta)) - 1;
  if (VQ_TRY(is_true(sigma <= 0)) || VQ_TRY(is_true(beta <= 0)) || VQ_TRY(is_true(excess <= 0)))
    return py_value_error("needs sigma > beta + 1 (otherwise C+- never lose stability through a Hopf bifurcation)");
  // Routh-Hurwitz on the characteristic cubic at C+-.
  Val rho_H = (sigma * ((sigma + beta) + 3)) / float_value(excess);
  // A numerator beyond the doubles (sigma near 1e300) over a gap as large
  // leaves a threshold inside them: the quotient is then taken exactly.
  if (!normal_double(rho_H))
    rho_H = float_value(typed_fraction(sigma) * (typed_fraction(sigma) + typed_fraction(beta) + 3) / excess);
  return result_dict({{"rho_H", finite_result(rho_H)}});
}

VQ_PROCEDURE_ROW(lorenz_equilibria){
    .key = "lorenz_equilibria",
    .inputs = {"sigma", "rho", "beta"},
    .run = call_procedure<lorenz_equilibria>,
};

VQ_PROCEDURE_ROW(lorenz_hopf_threshold){
    .key = "lorenz_hopf_threshold",
    .inputs = {"sigma", "beta"},
    .run = call_procedure<lorenz_hopf_threshold>,
};

}  // namespace vq
