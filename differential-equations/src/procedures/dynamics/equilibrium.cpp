// Equilibrium classification by trace and determinant.
#include "procedures/dynamics/equilibrium.h"

#include <string>
#include <string_view>

#include "procedures/toolkit.h"
#include "py/builtins.h"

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

PyResult nonlinear_verdict(const PyValue& verdict) {
  const PyValue type = VQ_TRY(get_item(verdict, make_int(0)));
  if (!type.is(PyKind::Str)) return verdict;
  const std::string_view name = type.as_str();
  if (name != "center" && !name.starts_with("degenerate")) return verdict;
  return make_tuple({type, make_str("linearization inconclusive")});
}

}  // namespace vq
