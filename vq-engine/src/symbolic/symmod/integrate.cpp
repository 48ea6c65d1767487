// A deliberately small integrator: polynomials in the variable (whatever
// their coefficients) and constant multiples of sin, cos and exp of a linear
// argument, term by term after expansion. Anything else is refused with one
// message rather than answered by a guess.
#include "symbolic/symmod/integrate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "symbolic/pysym/subs.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symcalc/expand.h"

namespace vq {
namespace {

PyError err_non_polynomial() { return py_unsupported("integrate of a non-polynomial"); }

// The antiderivative of one term that is not a polynomial in v: c*g(u) with c
// free of v, g sin, cos or exp, and u = alpha*v + beta.
PyResultOf<SymExpr> integrate_elementary_term(const SymExpr& t, std::string_view v) {
  std::vector<SymExpr> factors = t.is(SymTag::Mul) ? t.args() : std::vector<SymExpr>{t};
  std::vector<SymExpr> constant;
  std::optional<SymExpr> g;
  for (SymExpr& f : factors) {
    if (!sym_has_symbol(f, v)) {
      constant.push_back(std::move(f));
    } else if (g) {
      return err_non_polynomial();
    } else {
      g = std::move(f);
    }
  }
  if (!g) return err_non_polynomial();

  std::optional<SymFunc> kind;
  SymExpr u;
  if (g->is(SymTag::Func) &&
      (g->func() == SymFunc::Sin || g->func() == SymFunc::Cos || g->func() == SymFunc::Exp)) {
    kind = g->func();
    u = g->arg();
  } else if (g->is(SymTag::Pow) && g->base().is(SymTag::E)) {
    kind = SymFunc::Exp;
    u = g->exponent();
  }
  if (!kind) return err_non_polynomial();

  std::optional<std::vector<SymExpr>> linear = sym_poly_coeffs(VQ_TRY(sym_expand(u)), v);
  if (!linear || linear->size() != 2) return err_non_polynomial();
  const SymExpr& alpha = (*linear)[1];
  if (alpha.is(SymTag::Number) && alpha.num().is_zero()) return err_non_polynomial();

  // Built on u as it was written, not on its expansion, so the answer keeps
  // the user's argument.
  SymExpr antiderivative;
  switch (*kind) {
    case SymFunc::Sin:
      antiderivative = sym_neg(sym_apply(SymFunc::Cos, u));
      break;
    case SymFunc::Cos:
      antiderivative = sym_apply(SymFunc::Sin, u);
      break;
    default:
      antiderivative = sym_apply(SymFunc::Exp, u);
      break;
  }
  SymExpr c = sym_mul(std::move(constant));
  return sym_div(sym_mul({std::move(c), std::move(antiderivative)}), alpha);
}

}  // namespace

SymExpr integrate_coeffs(const std::vector<SymExpr>& coeffs, std::string_view v) {
  const SymExpr x = sym_symbol(v);
  std::vector<SymExpr> terms;
  terms.reserve(coeffs.size());
  for (size_t i = 0; i < coeffs.size(); ++i) {
    const int64_t power = static_cast<int64_t>(i) + 1;
    SymExpr scaled = sym_mul({coeffs[i], sym_num(SymNum::ratio(1, power))});
    terms.push_back(sym_mul({std::move(scaled), sym_pow(x, sym_int(power))}));
  }
  return sym_add(std::move(terms));
}

PyResultOf<SymExpr> sym_integrate(const SymExpr& e, std::string_view v) {
  SymExpr s = VQ_TRY(sym_expand(e));
  if (std::optional<std::vector<SymExpr>> coeffs = sym_poly_coeffs(s, v)) return integrate_coeffs(*coeffs, v);

  const std::vector<SymExpr> terms = s.is(SymTag::Add) ? s.args() : std::vector<SymExpr>{s};
  std::vector<SymExpr> polynomial_part;
  std::vector<SymExpr> antiderivatives;
  for (const SymExpr& t : terms) {
    if (sym_poly_coeffs(t, v)) {
      polynomial_part.push_back(t);
      continue;
    }
    antiderivatives.push_back(VQ_TRY(integrate_elementary_term(t, v)));
  }
  if (!polynomial_part.empty()) {
    std::optional<std::vector<SymExpr>> coeffs = sym_poly_coeffs(sym_add(std::move(polynomial_part)), v);
    if (!coeffs) return err_non_polynomial();
    antiderivatives.push_back(integrate_coeffs(*coeffs, v));
  }
  return sym_add(std::move(antiderivatives));
}

PyResult sympy_integrate(const SymExpr& e, PyArgs args) {
  if (args.empty()) return py_unsupported("integrate without a variable");
  SymExpr f = e;
  for (const PyValue& arg : args) {
    if (arg.is(PyKind::Tuple) && arg.tuple().items.size() == 3) {
      const std::vector<PyValue>& items = arg.tuple().items;
      std::string v = VQ_TRY(expect_variable_name(items[0]));
      // The bounds are read before integrating, so a bad bound is reported
      // even when the integrand would be refused.
      SymExpr a = VQ_TRY(value_to_sym_expr(items[1]));
      SymExpr b = VQ_TRY(value_to_sym_expr(items[2]));
      SymExpr antiderivative = VQ_TRY(sym_integrate(f, v));
      SymExpr upper = sym_subs(antiderivative, SymBindings{{v, std::move(b)}});
      SymExpr lower = sym_subs(antiderivative, SymBindings{{v, std::move(a)}});
      f = sym_add({std::move(upper), sym_neg(std::move(lower))});
    } else {
      std::string v = VQ_TRY(expect_variable_name(arg));
      f = VQ_TRY(sym_integrate(f, v));
    }
  }
  return sym_expr_value(VQ_TRY(sym_expand(f)));
}

}  // namespace vq
