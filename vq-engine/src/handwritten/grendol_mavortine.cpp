// The helpers of the grendol_mavortine model: the Debye molar heat capacity
// of a solid.
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "handwritten/de_frame.h"
#include "handwritten/models.h"
#include "py/convert.h"

namespace vq {
namespace {

// 9R and 3R with R = 8.31446261815324 J/(mol K).
constexpr double kNineR = 74.83016356337916;
constexpr double kThreeR = 24.94338785445972;

// A number as a double: bool as 0 or 1, a value that is no number as NaN.
PyResultOf<double> number_or_nan(const PyValue& v) {
  if (v.is(PyKind::Bool)) return v.as_bool() ? 1.0 : 0.0;
  if (v.is(PyKind::Int) || v.is(PyKind::BigInt) || v.is(PyKind::Float)) return as_f64(v);
  return std::nan("");
}

struct GaussLegendre20 {
  double node[20];
  double weight[20];
};

// The 20-point Gauss-Legendre rule on [-1, 1]: the ten positive roots of P20
// by Newton's method, mirrored.
GaussLegendre20 gauss_legendre_20() {
  GaussLegendre20 rule{};
  auto legendre = [](double x, double& p20, double& p19) {
    double p_prev = 1.0, p = x;
    for (int k = 2; k <= 20; ++k) {
      const double next = ((2 * k - 1) * x * p - (k - 1) * p_prev) / k;
      p_prev = p;
      p = next;
    }
    p20 = p;
    p19 = p_prev;
  };
  for (int i = 0; i < 10; ++i) {
    double x = std::cos(std::numbers::pi * (i + 0.75) / 20.5);
    double p20 = 0, p19 = 0, derivative = 0;
    for (int step = 0; step < 100; ++step) {
      legendre(x, p20, p19);
      derivative = 20 * (x * p20 - p19) / (x * x - 1);
      const double dx = p20 / derivative;
      x -= dx;
      if (std::fabs(dx) <= 1e-16) break;
    }
    legendre(x, p20, p19);
    derivative = 20 * (x * p20 - p19) / (x * x - 1);
    const double w = 2 / ((1 - x * x) * derivative * derivative);
    rule.node[i] = x;
    rule.weight[i] = w;
    rule.node[19 - i] = -x;
    rule.weight[19 - i] = w;
  }
  return rule;
}

// u^4 e^u / (e^u - 1)^2, written with e^(-u) so that it neither overflows nor
// cancels for large or small u.
double debye_integrand(double u) {
  const double e = std::exp(-u);
  const double d = std::expm1(-u);
  return u * u * u * u * e / (d * d);
}

PyResult debye_heat_capacity(HelperArgs args) {
  const PyValue theta_arg = VQ_TRY(fetch_helper_arg(args, 0, "theta_D", "debye_heat_capacity"));
  const double theta = VQ_TRY(number_or_nan(theta_arg));
  const double T = VQ_TRY(number_or_nan(helper_arg_or_none(args, 1)));
  for (double v : {theta, T}) {
    if (!(v > 0) || !std::isfinite(v)) {
      return py_value_error("the Debye temperature and the temperature must be a positive number");
    }
  }
  const double x = theta / T;
  if (x > 300) return py_value_error("T is below theta_D/300: use the low-temperature T^3 law");
  if (x < 3.371339845587423e-05) return py_zero_division();

  const GaussLegendre20 rule = gauss_legendre_20();
  const double panels = std::max(1.0, std::ceil(x));
  const double h = x / panels;
  double integral = 0.0;
  // From the top panel down, the top one ending exactly at x.
  for (double j = panels; j >= 1; --j) {
    const double a = (j - 1) * h;
    const double b = j == panels ? x : j * h;
    const double mid = (a + b) / 2, half = (b - a) / 2;
    double sum = 0.0;
    for (int k = 0; k < 20; ++k) sum += rule.weight[k] * debye_integrand(mid + half * rule.node[k]);
    integral += sum * half;
  }
  const double Cv = integral * std::pow(T / theta, 3) * kNineR;
  return make_dict({{make_str("Cv"), make_float(round_to_12_digits(Cv))},
                    {make_str("Cv_over_3R"), make_float(round_to_12_digits(Cv / kThreeR))}});
}

}  // namespace

PyResult handwritten_grendol_mavortine(std::string_view helper, HelperArgs args) {
  if (helper == "debye_heat_capacity") return debye_heat_capacity(args);
  return no_hand_written("grendol_mavortine", helper);
}

}  // namespace vq
