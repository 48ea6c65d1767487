// Equilibrium classification by trace and determinant.
#include "procedures/dynamics/equilibrium.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr const char* kUnstable = "unstable";
constexpr const char* kAsymptotic = "asymptotically stable";
constexpr const char* kNeutral = "stable (not asymptotically)";

PyValue verdict(std::string type, const char* stability) {
  return make_tuple({make_str_owned(std::move(type)), make_str(stability)});
}

}  // namespace

PyResult classify_equilibrium(const PyValue& trace, const PyValue& det, const PyValue& scalar_matrix,
                              const PyValue& zero_matrix) {
  const Val T = trace, D = det;
  // Formed before any test so that operands which are no numbers fail the
  // same way in every case.
  const Val disc = VQ_TRY(T * T - 4 * D);

  if (VQ_TRY(is_true(D < 0))) return verdict("saddle", kUnstable);
  if (VQ_TRY(is_true(D == 0))) {
    if (VQ_TRY(is_true(T < 0))) return verdict("degenerate (line of equilibria)", kNeutral);
    if (VQ_TRY(is_true(0 < T))) return verdict("degenerate (line of equilibria)", kUnstable);
    if (py_truthy(zero_matrix)) return verdict("degenerate (every point an equilibrium)", kNeutral);
    return verdict("degenerate (shear)", kUnstable);
  }
  if (VQ_TRY(is_true(T == 0))) return verdict("center", kNeutral);

  const bool decaying = VQ_TRY(is_true(T < 0));
  const std::string word = decaying ? "stable" : "unstable";
  const char* stability = decaying ? kAsymptotic : kUnstable;
  if (VQ_TRY(is_true(0 < disc))) return verdict(word + " node", stability);
  if (VQ_TRY(is_true(disc < 0))) return verdict(word + " spiral", stability);
  if (py_truthy(scalar_matrix)) return verdict(word + " star (proper node)", stability);
  return verdict(word + " degenerate node", stability);
}

int discriminant_sign(std::string_view type) {
  if (type.find("spiral") != std::string_view::npos || type == "center") return -1;
  if (type.find("degenerate node") != std::string_view::npos || type.find("star") != std::string_view::npos ||
      type == "degenerate (shear)" || type == "degenerate (every point an equilibrium)")
    return 0;
  return 1;
}

TraceAndDet trace_and_det_shown(const Val& trace, const Val& det, int side,
                                const std::function<std::optional<std::array<Rational, 2>>()>& exact) {
  TraceAndDet out{trace, det};
  if (side == 0 || !trace.ok() || !det.ok() || !trace.value().is(PyKind::Float) || !det.value().is(PyKind::Float))
    return out;
  const double t = trace.value().as_float(), d = det.value().as_float();
  // The boundary from either side, in doubles first: T = -2 sqrt(D) or 2
  // sqrt(D) for a D > 0, D = T^2/4.
  const double root = d > 0 ? 2 * std::sqrt(d) : std::numeric_limits<double>::quiet_NaN();
  if (!near_any(trace, {root, -root}) && !near_any(det, {t * t / 4})) return out;
  const std::optional<std::array<Rational, 2>> values = exact();
  if (!values) return out;
  const auto& [T, D] = *values;
  // A reader takes T^2 - 4D of the numbers written, whose sign must be the
  // classification's: D with as many digits as put it on its side of T^2/4
  // of the exact T, then T with as many as put it on its side of the
  // boundary of the D so written (the last decided on decimals alone, where
  // T is known to 50 digits only).
  const std::string T_digits = rational_digits(T), D_digits = rational_digits(D);
  std::optional<WrittenNumber> D_written, T_written;
  int D_count = 12, T_count = 12;
  for (; D_count <= 40; ++D_count) {
    D_written = written_with(D_digits, D_count);
    if (!D_written) return out;
    if ((T * T - Rational(4) * D_written->value).sign() == side || D_written->value == D) break;
  }
  const auto written_side = [&] {
    return (T_written->value * T_written->value - Rational(4) * D_written->value).sign();
  };
  for (; T_count <= 40; ++T_count) {
    T_written = written_with(T_digits, T_count);
    if (!T_written) return out;
    if (written_side() == side || T_written->value == T) break;
  }
  if (written_side() != side) return out;
  out.trace = written_float(trace, *T_written);
  out.det = written_float(det, *D_written);
  out.told = T_count > 12 || D_count > 12;
  return out;
}

PyResult nonlinear_verdict(const PyValue& verdict) {
  const PyValue type = VQ_TRY(get_item(verdict, make_int(0)));
  if (!type.is(PyKind::Str)) return verdict;
  const std::string_view name = type.as_str();
  if (name != "center" && !name.starts_with("degenerate")) return verdict;
  return make_tuple({type, make_str("linearization inconclusive")});
}

}  // namespace vq
