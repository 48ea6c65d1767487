// The phase portrait of x' = A x for a real 2x2 matrix in the
// trace-determinant plane. The type and stability come from the exact trace
// and determinant of the entries as typed (0.1 is 1/10: [[0.1, 0.2], [-0.05,
// 0.3]] has tr^2 = 4 det, a degenerate node), and so do the eigenvalues, the
// roots of the same exact characteristic polynomial.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/typed_numbers.h"
#include "procedures.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/linear/linear.h"
#include "procedures/second_order/second_order.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace vq {

namespace {

// Two distinct real eigenvalues as the answer shows them beside each other:
// finite_result's twelve digits where those tell them apart, else both with
// the fewest digits that do, of their values from the exact T and D
// (`exact`), (T -+ sqrt(T^2 - 4D))/2 with the smaller in size as D over the
// larger: those of [[-1, 1e-20], [1e-20, -1.00000000000000000001]] are not
// written -1 and -1.
std::pair<Val, Val> eigenvalues_shown(const Val& lambda1, const Val& lambda2,
                                      const std::function<std::optional<std::array<Rational, 2>>()>& exact) {
  if (!lambda1.ok() || !lambda2.ok() || !lambda1.value().is(PyKind::Float) || !lambda2.value().is(PyKind::Float) ||
      !near_any(lambda1, {lambda2.value().as_float()}))
    return {lambda1, lambda2};
  const std::optional<std::array<Rational, 2>> values = exact();
  if (!values) return {lambda1, lambda2};
  const auto& [T, D] = *values;
  const Rational disc = T * T - Rational(4) * D;
  if (disc.sign() <= 0) return {lambda1, lambda2};
  std::optional<std::string> low, high;
  {
    using namespace wide;
    const WideBitsScope width(320);
    // The root of T's sign adds two numbers of one sign; the other is D
    // over it, which keeps its digits where the two nearly cancel.
    const Wide root = sqrt_of(Wide(disc));
    const Wide far = T.sign() < 0 ? (Wide(T) - root) / Wide(2L) : (Wide(T) + root) / Wide(2L);
    const Wide near = Wide(D) / far;
    low = wide_digits(T.sign() < 0 ? far : near);
    high = wide_digits(T.sign() < 0 ? near : far);
  }
  if (!low || !high) return {lambda1, lambda2};
  // Both with the fewest digits, twelve or more, that write them apart.
  for (int count = 12; count <= 40; ++count) {
    const std::optional<WrittenNumber> first = written_with(*low, count), second = written_with(*high, count);
    if (!first || !second) break;
    if (first->value != second->value) return {written_float(lambda1, *first), written_float(lambda2, *second)};
  }
  return {lambda1, lambda2};
}

}  // namespace

PyResult phase_portrait_2x2(PyValue A) {
  const Val rows = A;
  const bool two_by_two = VQ_TRY(py_len(A)).as_int() == 2 &&
                          VQ_TRY(py_len(VQ_TRY(item(rows, 0).result()))).as_int() == 2;
  if (!two_by_two) return py_value_error("A must be a 2x2 matrix");
  const Val a = typed_fraction(item(item(rows, 0), 0));
  const Val b = typed_fraction(item(item(rows, 0), 1));
  const Val c = typed_fraction(item(item(rows, 1), 0));
  const Val d = typed_fraction(item(item(rows, 1), 1));
  const Val T = a + d;
  const Val D = a * d - b * c;
  VQ_TRY(D.result());
  const Val zero = 0;
  const bool scalar_matrix = VQ_TRY(is_true(b == zero)) && VQ_TRY(is_true(c == zero)) && VQ_TRY(is_true(a == d));
  const bool zero_matrix = VQ_TRY(is_true(a == b)) && VQ_TRY(is_true(b == c)) && VQ_TRY(is_true(c == d)) &&
                           VQ_TRY(is_true(d == zero));
  const PyValue kind =
      VQ_TRY(classify_equilibrium(T.value(), D.value(), make_bool(scalar_matrix), make_bool(zero_matrix)));
  const Val Tf = float_value(T);
  const Val Df = float_value(D);
  // A trace or determinant beyond the double range is an answer that cannot
  // be shown, said before the eigenvalues are formed from it.
  const Val trace = VQ_TRY(finite_result(Tf).result());
  const Val det = VQ_TRY(finite_result(Df).result());
  // The eigenvalues are the roots of r^2 - T r + D with the exact T and D, so
  // that their case is the classification's: a repeated or a real pair is
  // real, where the discriminant of the rounded trace and determinant may have
  // either sign.
  const PyValue roots = VQ_TRY(quadratic_roots(make_float(1.0), VQ_TRY((-T).result()), D.value()));
  const std::vector<PyValue>& r = roots.tuple().items;
  const std::vector<PyValue>& k = kind.tuple().items;
  const auto exact = [&]() -> std::optional<std::array<Rational, 2>> {
    if (!T.ok() || !D.ok() || !T.value().is(PyKind::Fraction) || !D.value().is(PyKind::Fraction)) return std::nullopt;
    return std::array<Rational, 2>{T.value().as_fraction(), D.value().as_fraction()};
  };
  const TraceAndDet shown = trace_and_det_shown(trace, det, discriminant_sign(k[0].as_str()), exact);
  const auto [lambda1, lambda2] = eigenvalues_shown(finite_result(Val(r[0])), finite_result(Val(r[1])), exact);
  return result_dict({
      {"type", k[0]},
      {"stability", k[1]},
      {"lambda1", lambda1},
      {"lambda2", lambda2},
      {"trace", shown.trace},
      {"det", shown.det},
  });
}

VQ_PROCEDURE_ROW(phase_portrait_2x2){
    .key = "phase_portrait_2x2",
    .inputs = {"A"},
    .run = call_procedure<phase_portrait_2x2>,
};

}  // namespace vq
