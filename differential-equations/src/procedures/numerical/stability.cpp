// Stability of one-step methods on y' = lambda y: one step multiplies the
// solution by R(z), z = h lambda, and is stable when |R(z)| <= 1. The four
// explicit methods share a table of their stability polynomials; the two
// implicit ones have rational R.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "procedures.h"
#include "procedures/numerical/numerical.h"
#include "procedures/numerical/typed_product.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {

namespace {

constexpr int64_t kMostBisectionSteps = 200;

constexpr const char* kBackwardEulerSingular = "h*lambda = 1 makes the implicit step singular";
constexpr const char* kTrapezoidalSingular = "h*lambda = 2 makes the trapezoidal step singular";

PyValue build_taylor_table() {
  const PyValue one = make_int(1), half = make_float(0.5);
  return make_dict({
      {make_str("euler"), make_list({one, one})},
      {make_str("heun"), make_list({one, one, half})},
      {make_str("midpoint"), make_list({one, one, half})},
      {make_str("rk4"), make_list({one, one, half, make_float(1.0 / 6.0), make_float(1.0 / 24.0)})},
  });
}

// c0 + c1 w + c2 w^2 + ...: each term a power times its coefficient, added
// in list order from the int 0 one addition at a time. Neither Horner's
// scheme nor a compensated sum: both round differently.
Val stability_polynomial(const PyValue& coefficients, const Val& w) {
  const std::vector<PyValue> c = VQ_TRY(iter_values(coefficients));
  Val R = 0;
  for (size_t k = 0; k < c.size(); ++k) R = R + c[k] * pow(w, static_cast<int64_t>(k));
  return R;
}

// |R(-x)| - 1, negative inside the stability interval on the negative real
// axis and positive beyond its end.
Val stability_boundary_gap(const PyValue& coefficients, const Val& x) {
  return abs_value(stability_polynomial(coefficients, -x)) - 1;
}

// The coefficients as doubles when every one is a float or an int that a
// double holds exactly, as the table's are; nothing otherwise.
std::optional<std::vector<double>> float_coefficients(const PyValue& coefficients) {
  constexpr int64_t kExact = int64_t{1} << 53;
  const PyResultOf<std::vector<PyValue>> c = iter_values(coefficients);
  if (!c.ok()) return std::nullopt;
  std::vector<double> out;
  for (const PyValue& v : *c) {
    if (v.is(PyKind::Float))
      out.push_back(v.as_float());
    else if (v.is(PyKind::Int) && v.as_int() >= -kExact && v.as_int() <= kExact)
      out.push_back(static_cast<double>(v.as_int()));
    else
      return std::nullopt;
  }
  return out;
}

// stability_boundary_gap in doubles: each power as the runtime's float power
// takes it (x**0 is 1.0, no other special case arises for a finite x), the
// products and the sum in the same order. False where a power overflows,
// which the runtime's power refuses.
bool float_boundary_gap(const std::vector<double>& c, double x, double& gap) {
  double R = 0.0;
  for (size_t k = 0; k < c.size(); ++k) {
    double power = 1.0;
    if (k > 0) {
      power = std::pow(-x, static_cast<double>(k));
      if (std::isinf(power) && std::isfinite(x)) return false;
    }
    R = R + c[k] * power;
  }
  gap = std::fabs(R) - 1;
  return true;
}

// ---- R(z) on the exact integers ----

// R(z) of the method as p / q in integers, for z = n / d.
enum class Stepper { Euler, SecondOrder, Rk4, BackwardEuler, Trapezoidal };
std::optional<Stepper> stepper_named(const PyValue& method) {
  if (!method.is(PyKind::Str)) return std::nullopt;
  const std::string_view name = method.as_str();
  if (name == "euler") return Stepper::Euler;
  if (name == "heun" || name == "midpoint") return Stepper::SecondOrder;
  if (name == "rk4") return Stepper::Rk4;
  if (name == "backward euler") return Stepper::BackwardEuler;
  if (name == "trapezoidal") return Stepper::Trapezoidal;
  return std::nullopt;
}

// What R(z) comes to on the exact z.
struct ExactAmplification {
  double R = 0.0;
  bool stable = false;
};

// R(z) for z = h lambda of the inputs as typed, with p / q its exact value
// formed in integers (no rounding before the last), rounded once; its
// singular steps refused as the runtime's path refuses them. Nothing where
// an input is not a plain int or float or R is not 0 or a normal double:
// the runtime's path answers those.
std::optional<PyResultOf<ExactAmplification>> amplification_in_integers(Stepper stepper, const PyValue& lam_in,
                                                                     const PyValue& h_in) {
  // Kept by the thread, so that their limbs are not allocated again.
  thread_local BigInt n, d, p, q, t;
  // z = n / d.
  if (!typed_product(lam_in, h_in, n, d)) return std::nullopt;
  switch (stepper) {
    case Stepper::Euler:
      // (d + n) / d.
      mpz_add(p.raw(), d.raw(), n.raw());
      mpz_set(q.raw(), d.raw());
      break;
    case Stepper::SecondOrder:
      // 1 + z + z^2/2 = (n (n + 2d) + 2d^2) / 2d^2.
      mpz_mul(q.raw(), d.raw(), d.raw());
      mpz_mul_2exp(q.raw(), q.raw(), 1);
      mpz_mul_2exp(p.raw(), d.raw(), 1);
      mpz_add(p.raw(), p.raw(), n.raw());
      mpz_mul(p.raw(), p.raw(), n.raw());
      mpz_add(p.raw(), p.raw(), q.raw());
      break;
    case Stepper::Rk4:
      // 1 + z + z^2/2 + z^3/6 + z^4/24
      //   = ((((n + 4d) n + 12d^2) n + 24d^3) n + 24d^4) / 24d^4,
      // t running through the powers of d.
      mpz_mul_ui(p.raw(), d.raw(), 4);
      mpz_add(p.raw(), p.raw(), n.raw());
      mpz_mul(p.raw(), p.raw(), n.raw());
      mpz_mul(t.raw(), d.raw(), d.raw());
      mpz_addmul_ui(p.raw(), t.raw(), 12);
      mpz_mul(p.raw(), p.raw(), n.raw());
      mpz_mul(t.raw(), t.raw(), d.raw());
      mpz_addmul_ui(p.raw(), t.raw(), 24);
      mpz_mul(p.raw(), p.raw(), n.raw());
      mpz_mul(t.raw(), t.raw(), d.raw());
      mpz_mul_ui(q.raw(), t.raw(), 24);
      mpz_add(p.raw(), p.raw(), q.raw());
      break;
    case Stepper::BackwardEuler:
      // 1 / (1 - z) = d / (d - n).
      if (mpz_cmp(n.raw(), d.raw()) == 0)
        return PyResultOf<ExactAmplification>(py_value_error(kBackwardEulerSingular));
      mpz_set(p.raw(), d.raw());
      mpz_sub(q.raw(), d.raw(), n.raw());
      break;
    case Stepper::Trapezoidal:
      // (1 + z/2) / (1 - z/2) = (2d + n) / (2d - n).
      mpz_mul_2exp(t.raw(), d.raw(), 1);
      if (mpz_cmp(n.raw(), t.raw()) == 0)
        return PyResultOf<ExactAmplification>(py_value_error(kTrapezoidalSingular));
      mpz_add(p.raw(), t.raw(), n.raw());
      mpz_sub(q.raw(), t.raw(), n.raw());
      break;
  }
  const std::optional<double> R = normal_ratio(p.raw(), q.raw());
  if (!R) return std::nullopt;
  // On the exact R, with |R| = 1 counted as stable.
  return PyResultOf<ExactAmplification>(ExactAmplification{*R, mpz_cmpabs(p.raw(), q.raw()) <= 0});
}

}  // namespace

PyValue taylor_table() {
  thread_local const PyValue table = build_taylor_table();
  return table;
}

PyResult amplification_factor(PyValue method, PyValue lam_in, PyValue h_in) {
  VQ_TRY(require_finite_inputs({lam_in, h_in}));
  const Val lam = lam_in, h = h_in;
  if (VQ_TRY(is_true(h <= 0))) return py_value_error("the step h must be positive");

  if (const std::optional<Stepper> stepper = stepper_named(method)) {
    if (std::optional<PyResultOf<ExactAmplification>> exact = amplification_in_integers(*stepper, lam_in, h_in)) {
      const ExactAmplification a = VQ_TRY(std::move(*exact));
      // The 12 digits of -x are those of x, so |R| shows the digits of R.
      // Within twelve digits of +-1, R is shown by the exact value's digits
      // below.
      if (!within_twelve_digits(a.R, 1.0) && !within_twelve_digits(a.R, -1.0)) {
        const double R_shown = VQ_TRY(finite_result(make_float(a.R))).as_float();
        return result_dict({
            {"R", make_float(R_shown)},
            {"abs_R", make_float(std::fabs(R_shown))},
            {"stable", make_bool(a.stable)},
            {"z", finite_result(lam * h)},
        });
      }
    }
  }

  // R(z) from z = h lambda of the inputs as typed, exactly, rounded once:
  // next to a zero of R (z = -1 for Euler's method, -2 for the trapezoidal
  // rule) and to a pole (z = 1 and 2 for the implicit rules) R is a
  // difference of nearly equal numbers, of which a rounded z would keep few
  // digits; and |R| is judged against 1 exactly, so that lambda = -10, h =
  // 0.2 is Euler's step at the edge of stability, as typed.
  const Val z = VQ_TRY(typed_fraction(lam) * typed_fraction(h));
  Val R;
  if (py_truthy(VQ_TRY(py_contains(taylor_table(), method)))) {
    // The table's coefficients are those of the Taylor polynomial, 1/k!.
    const int64_t degree = VQ_TRY(py_len(VQ_TRY(get_item(taylor_table(), method)))).as_int() - 1;
    R = 0;
    Val term = 1;
    for (int64_t k = 0; k <= degree; ++k) {
      if (k > 0) term = term * z / k;
      R = R + term;
    }
  } else if (py_eq(method, make_str("backward euler"))) {
    if (VQ_TRY(is_true(z == 1))) return py_value_error(kBackwardEulerSingular);
    R = 1 / (1 - z);
  } else {
    // The last declared choice, "trapezoidal".
    if (VQ_TRY(is_true(z == 2))) return py_value_error(kTrapezoidalSingular);
    R = (1 + z / 2) / (1 - z / 2);
  }
  // Beside +-1, R and |R| keep the digits of the exact R that tell them from
  // it (Euler's method with lambda = -10 and h = 0.2000000000002 has R =
  // -1.000000000002, unstable; with h = 0.20000000000000000001, R =
  // -1.000000000000000000001, beyond the doubles).
  const auto digits_of = [](const Val& exact) -> std::function<std::optional<std::string>()> {
    return [exact]() -> std::optional<std::string> {
      if (!exact.ok() || !exact.value().is(PyKind::Fraction)) return std::nullopt;
      return rational_digits(exact.value().as_fraction());
    };
  };
  return result_dict({
      {"R", told_apart_output(finite_result(float_value(R)), {Rational(1), Rational(-1)}, digits_of(R))},
      {"abs_R", told_apart_output(finite_result(float_value(abs_value(R))), {Rational(1)}, digits_of(abs_value(R)))},
      // On the exact R, with |R| = 1 counted as stable.
      {"stable", abs_value(R) <= 1},
      {"z", finite_result(lam * h)},
  });
}

PyResult explicit_step_limit(PyValue method, PyValue lam_in) {
  VQ_TRY(require_finite_inputs({lam_in}));
  const Val lam = lam_in;
  if (VQ_TRY(is_true(0 <= lam))) return py_value_error("needs lambda < 0 (a decaying mode)");
  const PyValue coefficients = VQ_TRY(get_item(taylor_table(), method));

  // Every polynomial of the table has its gap negative at 1 and positive at
  // 4, so one bracket serves them all. A gap of exactly 0 moves lo, which so
  // stays on the stable side.
  Val lo = 1.0, hi = 4.0;
  int64_t step = 0;
  bool done = false;
  // In doubles while the coefficients are numbers a double holds, by the same
  // operations in the same order, each iteration counting its work steps at
  // once (2 for the midpoint, 2 for each term of the gap and 1 for its
  // difference, 1 for its sign and 3 for the width test); the runtime's
  // operations take an iteration whose power overflows or that the work
  // budget might not allow.
  if (const std::optional<std::vector<double>> c = float_coefficients(coefficients)) {
    double lo_f = 1.0, hi_f = 4.0;
    for (; step < kMostBisectionSteps && !done; ++step) {
      const double mid = (lo_f + hi_f) / 2;
      double gap;
      if (!float_boundary_gap(*c, mid, gap) || !count_work_steps(2 * c->size() + 7)) break;
      if (gap <= 0)
        lo_f = mid;
      else
        hi_f = mid;
      done = hi_f - lo_f <= 4e-16 * hi_f;
    }
    lo = lo_f;
    hi = hi_f;
  }
  for (; step < kMostBisectionSteps && !done; ++step) {
    const Val mid = VQ_TRY((lo + hi) / 2);
    if (VQ_TRY(is_true(stability_boundary_gap(coefficients, mid) <= 0)))
      lo = mid;
    else
      hi = mid;
    done = VQ_TRY(is_true(hi - lo <= 4e-16 * hi));
  }
  // Both from lo, the stable end of the last bracket.
  return result_dict({
      {"h_max", finite_result(lo / abs_value(lam))},
      {"z_boundary", finite_result(-lo)},
  });
}

VQ_PROCEDURE_ROW(amplification_factor){
    .key = "amplification_factor",
    .inputs = {"method", "lam", "h"},
    .run = call_procedure<amplification_factor>,
};

VQ_PROCEDURE_ROW(explicit_step_limit){
    .key = "explicit_step_limit",
    .inputs = {"method", "lam"},
    .run = call_procedure<explicit_step_limit>,
};

}  // namespace vq
