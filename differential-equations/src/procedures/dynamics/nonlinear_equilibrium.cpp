// nonlinear_equilibrium_type: a planar system x' = f(x, y), y' = g(x, y)
// typed as two texts, linearized at a given equilibrium by its exact
// symbolic Jacobian. Where the linearization cannot decide the nonlinear
// behaviour (a center, every degenerate case) the stability is reported as
// inconclusive while the linearization's type is still given.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numtext.h"
#include "base/told_apart.h"
#include "engine/typed_numbers.h"
#include "handwritten/handwritten.h"
#include "numeric/mpmath.h"
#include "procedures.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/dynamics/equilibrium.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/text.h"
#include "subject.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

PyResult sympy_fn(std::string_view name, std::initializer_list<PyValue> args) {
  const std::vector<PyValue> list(args);
  return sympy_call(name, list);
}

// The exact rational of a number's shortest decimal text: 0.1 is 1/10.
PyResult decimal_rational(const PyValue& x) {
  const PyValue f = VQ_TRY(to_float(x));
  return sympy_fn("Rational", {make_str(py_repr(f))});
}

PyResult at_point(const PyValue& e, const PyValue& point) {
  const PyValue args[] = {point};
  return call_method(e, "subs", args);
}

// A symbolic value as the Fraction equal to its double: the sign tests of
// the classification are then exact on the value the user sees.
PyResult exact_double(const PyValue& e) {
  const PyValue q = VQ_TRY(sympy_fn("nsimplify", {VQ_TRY(sympy_fn("N", {e, make_int(50)}))}));
  const PyValue args[] = {VQ_TRY(to_int(VQ_TRY(get_attr(q, "p")))), VQ_TRY(to_int(VQ_TRY(get_attr(q, "q"))))};
  return make_fraction(args);
}

// The exact value of a symbolic number that is rational, as a Fraction;
// nothing for any other value.
PyResultOf<std::optional<PyValue>> rational_value(const PyValue& e) {
  if (!py_truthy(VQ_TRY(get_attr(e, "is_rational")))) return std::optional<PyValue>();
  const PyValue args[] = {VQ_TRY(to_int(VQ_TRY(get_attr(e, "p")))), VQ_TRY(to_int(VQ_TRY(get_attr(e, "q"))))};
  return std::optional<PyValue>(VQ_TRY(make_fraction(args)));
}

// Whether the doubles of the trace and the determinant carry the signs of
// the exact ones: each a normal double, or 0 where the exact value is 0.
bool signs_kept(const Val& shown, const PyValue& exact) {
  if (normal_double(shown)) return true;
  const PyResultOf<bool> zero = is_true(Val(exact) == 0);
  return full_precision(shown) && zero.ok() && *zero;
}

// A symbolic number's exact value where it is rational, else its first 50
// digits as a rational; nothing for a value that is no real number.
std::optional<Rational> exact_or_fifty_digits(const PyValue& e) {
  const PyResultOf<std::optional<PyValue>> q = rational_value(e);
  if (q.ok() && *q && q.value()->is(PyKind::Fraction)) return q.value()->as_fraction();
  const PyResult digits = sympy_fn("N", {e, make_int(50)});
  if (!digits.ok()) return std::nullopt;
  return typed_text_value(py_str(digits.value()));
}

// A Jacobian entry beside a trace or determinant written with more than
// twelve digits: its own exact digits where it is a decimal of at most 40
// (-2.00000000000000000001 beside a trace of that), so that the entries
// shown add up to the trace shown; its twelve digits otherwise.
Val entry_shown(const Val& shown, const PyValue& exact) {
  if (!shown.ok() || !shown.value().is(PyKind::Float)) return shown;
  const PyResultOf<std::optional<PyValue>> q = rational_value(exact);
  if (!q.ok() || !*q || !q.value()->is(PyKind::Fraction)) return shown;
  const Rational& value = q.value()->as_fraction();
  const std::string digits = rational_digits(value);
  const std::optional<ShownNumber> typed = shown_typed(digits);
  // A decimal of at most 40 digits: 1/3 keeps its twelve.
  if (typed_text_value(digits) != value || !typed || typed->typed.digits.size() > 40) return shown;
  const std::string text = shown_number_text(*typed, 12);
  const std::optional<double> rounded = parse_decimal_double(text);
  if (!rounded) return shown;
  return float_with_digits(*rounded, text);
}

}  // namespace

PyResult nonlinear_equilibrium_type(PyValue f, PyValue g, PyValue x0, PyValue y0) {
  VQ_TRY(require_finite_inputs({x0, y0}));
  const PyValue names = make_tuple({make_str("x"), make_str("y")});
  const PyValue F = VQ_TRY(call_handwritten("differential_equations:parse_text", {f, names}));
  const PyValue G = VQ_TRY(call_handwritten("differential_equations:parse_text", {g, names}));
  const PyValue X = module_symbol_x(), Y = module_symbol_y();
  const PyValue point = make_dict({{X, VQ_TRY(decimal_rational(x0))}, {Y, VQ_TRY(decimal_rational(y0))}});

  for (const PyValue& e : {F, G}) {
    const PyValue value = VQ_TRY(sympy_fn("N", {VQ_TRY(at_point(e, point)), make_int(40)}));
    const PyValue args[] = {value};
    const Val residual = abs_value(make_complex(args));
    // A residual that is no number (the function undefined there) is no
    // equilibrium either, so the test is written to fail on NaN.
    if (!VQ_TRY(is_true(residual <= 1e-12)))
      return py_value_error("the point is not an equilibrium (f and g do not both vanish there)");
  }

  // Exact entries: rows f, g; columns d/dx, d/dy.
  PyValue J[2][2];
  const PyValue rows[] = {F, G}, vars[] = {X, Y};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) J[i][j] = VQ_TRY(at_point(VQ_TRY(sympy_fn("diff", {rows[i], vars[j]})), point));
  const PyValue T_exact = VQ_TRY(Val(J[0][0]) + J[1][1]);
  const PyValue T = VQ_TRY(exact_double(T_exact));
  const PyValue D_exact = VQ_TRY(Val(J[0][0]) * J[1][1] - Val(J[0][1]) * J[1][0]);
  const PyValue D = VQ_TRY(exact_double(D_exact));

  Val Jf[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) Jf[i][j] = VQ_TRY(to_float(VQ_TRY(sympy_fn("N", {J[i][j], make_int(30)}))));
  const bool scalar = VQ_TRY(is_true(Jf[0][1] == 0)) && VQ_TRY(is_true(Jf[1][0] == 0)) &&
                      VQ_TRY(is_true(Jf[0][0] == Jf[1][1]));
  bool zero = true;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) zero = zero && VQ_TRY(is_true(Jf[i][j] == 0));

  PyValue verdict = VQ_TRY(classify_equilibrium(T, D, make_bool(scalar), make_bool(zero)));
  // The trace and the determinant are each rounded to a double, and the
  // classification is of those doubles. Two roundings can move T^2 - 4D
  // across 0, or off a 0 that the exact one is (a triangular Jacobian with
  // equal or nearly equal diagonal entries, a node, would read as a spiral),
  // and a trace or determinant below the normal doubles loses its sign to 0.
  // There the exact entries decide: the exact trace and determinant where
  // they are rational, and for other entries a discriminant that is 0 as an
  // exact expression. A Jacobian shown as a multiple of the identity is a
  // star, decided on the matrix itself rather than on its eigenvalues.
  const Val Tf = float_value(T), Df = float_value(D);
  const Val disc = Tf * Tf - 4 * Df;
  const bool near_repeated = VQ_TRY(is_true(abs_value(disc) <= 1e-12 * (Tf * Tf + 4 * abs_value(Df))));
  const bool kept = signs_kept(Tf, T_exact) && signs_kept(Df, D_exact);
  if (scalar && normal_double(Jf[0][0])) {
    // A Jacobian that is a multiple of the identity, as it is shown, is a
    // star however the point and the functions reached it: sin(x) at a
    // 3.141592653589793 typed for pi gives the same J = -I as -x does,
    // although its exact entries differ in the 33rd digit. Its trace and
    // determinant are taken from that multiple, so that the classifier
    // meets the repeated eigenvalue it is.
    const Val lambda = exact_fraction(Jf[0][0]);
    verdict = VQ_TRY(classify_equilibrium(VQ_TRY((2 * lambda).result()), VQ_TRY((lambda * lambda).result()),
                                          make_bool(true), make_bool(false)));
  } else if (!kept || near_repeated) {
    const bool off_diagonal_zero = VQ_TRY(is_true(Val(J[0][1]) == 0)) && VQ_TRY(is_true(Val(J[1][0]) == 0));
    const bool diagonal_equal = VQ_TRY(is_true(Val(J[0][0]) - J[1][1] == 0));
    const bool exact_scalar = off_diagonal_zero && diagonal_equal;
    const bool exact_zero = exact_scalar && VQ_TRY(is_true(Val(J[0][0]) == 0));
    const std::optional<PyValue> Te = VQ_TRY(rational_value(T_exact)), De = VQ_TRY(rational_value(D_exact));
    if (Te && De) {
      verdict = VQ_TRY(classify_equilibrium(*Te, *De, make_bool(exact_scalar), make_bool(exact_zero)));
    } else if (kept) {
      // T^2 - 4D is (J00 - J11)^2 + 4 J01 J10, whose two terms cancel only
      // where J01 J10 < 0: an exact expression that is 0 is a repeated
      // eigenvalue, and a sum of two terms of one sign, or of two far
      // apart, has the sign of its doubles. The doubles' trace with D =
      // (T^2 - that sign's value)/4 gives the classifier that discriminant.
      const Val gap = Val(J[0][0]) - J[1][1];
      const Val square = gap * gap, cross = 4 * (Val(J[0][1]) * J[1][0]);
      std::optional<PyValue> exact_disc;
      if (VQ_TRY(is_true(square + cross == 0))) {
        exact_disc = make_int(0);
      } else {
        const Val s = VQ_TRY(to_float(VQ_TRY(sympy_fn("N", {VQ_TRY(square.result()), make_int(30)}))));
        const Val c = VQ_TRY(to_float(VQ_TRY(sympy_fn("N", {VQ_TRY(cross.result()), make_int(30)}))));
        const Val sum = s + c;
        const bool finite = std::isfinite(VQ_TRY(as_f64(VQ_TRY(sum.result()))));
        if (finite && (VQ_TRY(is_true(0 <= c)) ||
                       VQ_TRY(is_true(1e-12 * (abs_value(s) + abs_value(c)) < abs_value(sum))))) {
          exact_disc = VQ_TRY(exact_fraction(sum).result());
        }
      }
      if (exact_disc) {
        const PyValue D_on_disc = VQ_TRY(((Val(T) * T - *exact_disc) / 4).result());
        verdict = VQ_TRY(classify_equilibrium(T, D_on_disc, make_bool(exact_scalar), make_bool(exact_zero)));
      }
    }
  }
  verdict = VQ_TRY(nonlinear_verdict(verdict));
  const PyValue type = VQ_TRY(get_item(verdict, make_int(0)));
  const PyValue stability = VQ_TRY(get_item(verdict, make_int(1)));

  // The trace and the determinant beside the boundary between nodes and
  // spirals are written on the side the exact ones lie, and then so are the
  // entries they are formed from.
  const TraceAndDet shown = trace_and_det_shown(
      finite_result(float_value(T)), finite_result(float_value(D)), discriminant_sign(type.as_str()),
      [&]() -> std::optional<std::array<Rational, 2>> {
        const std::optional<Rational> Te = exact_or_fifty_digits(T_exact), De = exact_or_fifty_digits(D_exact);
        if (!Te || !De) return std::nullopt;
        return std::array<Rational, 2>{*Te, *De};
      });
  std::vector<PyValue> jacobian;
  for (int i = 0; i < 2; ++i) {
    std::vector<PyValue> row;
    for (int j = 0; j < 2; ++j) {
      const Val entry = finite_result(Jf[i][j]);
      row.push_back(VQ_TRY((shown.told ? entry_shown(entry, J[i][j]) : entry).result()));
    }
    jacobian.push_back(make_list(std::move(row)));
  }
  return result_dict({
      {"type", type},
      {"stability", stability},
      {"jacobian", make_list(std::move(jacobian))},
      {"trace", shown.trace},
      {"det", shown.det},
  });
}

VQ_PROCEDURE_ROW(nonlinear_equilibrium_type){
    .key = "nonlinear_equilibrium_type",
    .inputs = {"f", "g", "x0", "y0"},
    .run = call_procedure<nonlinear_equilibrium_type>,
};

}  // namespace vq
