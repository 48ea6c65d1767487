// The Fourier series capabilities of the PDE family: one sine coefficient of
// a polynomial profile, the heat equation on a rod with ends at zero, the
// vibrating string with fixed ends and Laplace's equation on a rectangle.
// Every coefficient comes in closed form from the profile's polynomial, and
// every term of a truncated series is computed (none is dropped for being
// small) and summed correctly rounded.
#include <numbers>
#include <vector>

#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"
#include "py/builtins.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr int64_t kProfileDegreeCap = 6;

// The correctly rounded sum of the terms through the cancellation guard.
PyResult guarded_series_sum(std::vector<PyValue> terms) {
  const PyValue list = make_list(std::move(terms));
  const PyValue total = VQ_TRY(values_to_floats(list));
  return cancellation_guard(total, list);
}

}  // namespace

PyResult fourier_sine_coefficient(PyValue f, PyValue L_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({L_in}));
  const Val L = L_in;
  const Val n = to_int(n_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(n < 1))) return py_value_error("needs L > 0 and n >= 1");
  const PyValue coeffs = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const Val b = fourier_sine_coefficients(coeffs, L.value(), n.value());
  return result_dict({{"b_n", finite_result(b)}});
}

VQ_PROCEDURE_ROW(fourier_sine_coefficient){
    .key = "fourier_sine_coefficient",
    .inputs = {"f", "L", "n"},
    .run = call_procedure<fourier_sine_coefficient>,
};

namespace {

PyResult heat_series_sum(PyValue f, PyValue L_in, PyValue alpha_in, PyValue N_in, PyValue x_in, PyValue t_in) {
  VQ_TRY(require_finite_inputs({L_in, alpha_in, x_in, t_in}));
  const Val L = L_in, alpha = alpha_in, x = x_in, t = t_in;
  const Val N = to_int(N_in);
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(alpha <= 0)) || VQ_TRY(is_true(t < 0)) ||
      !(VQ_TRY(is_true(0 <= x)) && VQ_TRY(is_true(x <= L))) ||
      !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs L > 0, alpha > 0, t >= 0, 0 <= x <= L and 1 <= N <= 500");
  const PyValue coeffs = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const SineCoefficients sine_coefficient = kept_sine_coefficients(coeffs, L.value());

  const int64_t count = N.value().as_int();
  std::vector<PyValue> terms;
  terms.reserve(static_cast<size_t>(count));
  for (int64_t i = 1; i <= count; ++i) {
    const Val n = i;
    const Val b = sine_coefficient(n.value());
    // alpha > 0 and t >= 0 keep the exponent at or below 0: a decay factor
    // may underflow to 0.0 but never overflows.
    const Val E = math_fn("exp", -alpha * pow(n * std::numbers::pi / L, 2) * t);
    const Val S = math_fn("sin", n * std::numbers::pi * x / L);
    terms.push_back(VQ_TRY((b * E * S).result()));
  }
  const Val u = finite_result(guarded_series_sum(std::move(terms)));
  // b_1 is asked for again rather than taken from the first term.
  const Val b_1 = finite_result(sine_coefficient(make_int(1)));
  return result_dict({{"u", u}, {"b_1", b_1}});
}

}  // namespace

PyResult heat_equation_series(PyValue f, PyValue L_in, PyValue alpha_in, PyValue N_in, PyValue x_in, PyValue t_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, L_in, alpha_in, N_in, x_in, t_in};
  return kept_answer("heat_equation_series", inputs,
                     [&] { return heat_series_sum(f, L_in, alpha_in, N_in, x_in, t_in); });
}

VQ_PROCEDURE_ROW(heat_equation_series){
    .key = "heat_equation_series",
    .inputs = {"f", "L", "alpha", "N", "x", "t"},
    .run = call_procedure<heat_equation_series>,
};

namespace {

PyResult wave_series_sum(PyValue f, PyValue L_in, PyValue c_in, PyValue N_in, PyValue x_in, PyValue t_in,
                         PyValue g) {
  VQ_TRY(require_finite_inputs({L_in, c_in, x_in, t_in}));
  const Val L = L_in, c = c_in, x = x_in, t = t_in;
  const Val N = to_int(N_in);
  // Any finite t is a time of the string, negative times included.
  if (VQ_TRY(is_true(L <= 0)) || VQ_TRY(is_true(c <= 0)) ||
      !(VQ_TRY(is_true(0 <= x)) && VQ_TRY(is_true(x <= L))) ||
      !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs L > 0, c > 0, 0 <= x <= L and 1 <= N <= 500");
  const PyValue cf = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const PyValue cg = VQ_TRY(polynomial_coefficients(g, make_int(kProfileDegreeCap)));
  const SineCoefficients displacement_coefficient = kept_sine_coefficients(cf, L.value());
  const SineCoefficients velocity_coefficient = kept_sine_coefficients(cg, L.value());

  const int64_t count = N.value().as_int();
  std::vector<PyValue> terms;
  terms.reserve(static_cast<size_t>(count));
  for (int64_t i = 1; i <= count; ++i) {
    const Val n = i;
    const Val k = n * std::numbers::pi / L;
    const Val b = displacement_coefficient(n.value());
    // The phase k c t as given while it is at most 1024 in size; beyond it
    // the float product has lost the fraction of a turn (t = 1e30), or left
    // the doubles (t = 1e308), while n c t/(2L) turns formed exactly keep it.
    Val phase = k * c * t;
    if (!VQ_TRY(is_true(abs_value(phase) <= Val(1024.0))))
      phase = turns_angle(n * exact_fraction(c) * exact_fraction(t) / (2 * exact_fraction(L)));
    const Val A = b * math_fn("cos", phase);
    const Val B = velocity_coefficient(n.value());
    const Val V = B / (k * c) * math_fn("sin", phase);
    terms.push_back(VQ_TRY(((A + V) * math_fn("sin", k * x)).result()));
  }
  const Val u = finite_result(guarded_series_sum(std::move(terms)));
  return result_dict({{"u", u}});
}

}  // namespace

PyResult wave_equation_string_series(PyValue f, PyValue L_in, PyValue c_in, PyValue N_in, PyValue x_in, PyValue t_in,
                                     PyValue g) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, L_in, c_in, N_in, x_in, t_in, g};
  return kept_answer("wave_equation_string_series", inputs,
                     [&] { return wave_series_sum(f, L_in, c_in, N_in, x_in, t_in, g); });
}

VQ_PROCEDURE_ROW(wave_equation_string_series){
    .key = "wave_equation_string_series",
    .inputs = {"f", "L", "c", "N", "x", "t", {"g", "0"}},
    .run = call_procedure<wave_equation_string_series>,
};

namespace {

PyResult laplace_series_sum(PyValue f, PyValue a_in, PyValue b_in, PyValue N_in, PyValue x_in, PyValue y_in) {
  VQ_TRY(require_finite_inputs({a_in, b_in, x_in, y_in}));
  const Val a = a_in, b = b_in, x = x_in, y = y_in;
  const Val N = to_int(N_in);
  if (VQ_TRY(is_true(a <= 0)) || VQ_TRY(is_true(b <= 0)) ||
      !(VQ_TRY(is_true(0 <= x)) && VQ_TRY(is_true(x <= a))) ||
      !(VQ_TRY(is_true(0 <= y)) && VQ_TRY(is_true(y <= b))) ||
      !(VQ_TRY(is_true(1 <= N)) && VQ_TRY(is_true(N <= 500))))
    return py_value_error("needs a, b > 0, (x, y) in the rectangle and 1 <= N <= 500");
  const PyValue cf = VQ_TRY(polynomial_coefficients(f, make_int(kProfileDegreeCap)));
  const SineCoefficients sine_coefficient = kept_sine_coefficients(cf, a.value());

  const int64_t count = N.value().as_int();
  std::vector<PyValue> terms;
  terms.reserve(static_cast<size_t>(count));
  bool any_nonzero = false;
  for (int64_t i = 1; i <= count; ++i) {
    const Val n = i;
    const Val k = n * std::numbers::pi / a;
    Val r;
    if (VQ_TRY(is_true(20 < k * b))) {
      // sinh(k y)/sinh(k b) = e^(k(y - b)) (1 - e^(-2ky))/(1 - e^(-2kb)):
      // every exponent is at most 0 here, where sinh(k b) itself would
      // overflow for the higher modes.
      r = math_fn("exp", k * (y - b)) * (1 - math_fn("exp", -2 * k * y)) / (1 - math_fn("exp", -2 * k * b));
    } else {
      r = math_fn("sinh", k * y) / math_fn("sinh", k * b);
    }
    const Val b_n = sine_coefficient(n.value());
    terms.push_back(VQ_TRY((b_n * r * math_fn("sin", k * x)).result()));
    any_nonzero = any_nonzero || py_truthy(terms.back());
  }
  const Val u = any_nonzero ? Val(guarded_series_sum(std::move(terms))) : Val(0.0);
  return result_dict({{"u", finite_result(u)}});
}

}  // namespace

PyResult laplace_equation_rectangle(PyValue f, PyValue a_in, PyValue b_in, PyValue N_in, PyValue x_in, PyValue y_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {f, a_in, b_in, N_in, x_in, y_in};
  return kept_answer("laplace_equation_rectangle", inputs,
                     [&] { return laplace_series_sum(f, a_in, b_in, N_in, x_in, y_in); });
}

VQ_PROCEDURE_ROW(laplace_equation_rectangle){
    .key = "laplace_equation_rectangle",
    .inputs = {"f", "a", "b", "N", "x", "y"},
    .run = call_procedure<laplace_equation_rectangle>,
};

}  // namespace vq
