// The symbolic derivative: the rules applied node by node, every result built
// by the canonical constructors. There is no simplification step of its own:
// what the constructors make of a result is the result.
#include "symbolic/symcalc/diff.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/saturate.h"
#include "py/convert.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/symcalc/args.h"

namespace vq {

namespace {

bool is_zero_number(const SymExpr& e) { return e.is(SymTag::Number) && e.num().is_zero(); }

SymExpr diff_product(const SymExpr& e, std::string_view v) {
  const std::vector<SymExpr>& factors = e.args();
  std::vector<SymExpr> contributions;
  for (size_t j = 0; j < factors.size(); ++j) {
    SymExpr d = sym_diff(factors[j], v);
    if (is_zero_number(d)) continue;
    std::vector<SymExpr> parts;
    parts.reserve(factors.size());
    for (size_t i = 0; i < factors.size(); ++i)
      if (i != j) parts.push_back(factors[i]);
    parts.push_back(std::move(d));
    contributions.push_back(sym_mul(std::move(parts)));
  }
  if (contributions.empty()) return sym_int(0);
  return sym_add(std::move(contributions));
}

SymExpr diff_power(const SymExpr& e, std::string_view v) {
  const SymExpr& b = e.base();
  const SymExpr& x = e.exponent();
  SymExpr db = sym_diff(b, v);
  SymExpr dx = sym_diff(x, v);
  if (is_zero_number(dx)) return sym_mul({x, sym_pow(b, sym_add({x, sym_int(-1)})), std::move(db)});
  SymExpr s = sym_add({sym_mul({std::move(dx), sym_apply(SymFunc::Log, b)}), sym_div(sym_mul({x, std::move(db)}), b)});
  return sym_mul({sym_pow(b, x), std::move(s)});
}

// The derivative of kind(u) with respect to u, at u = a.
SymExpr outer_derivative(SymFunc kind, const SymExpr& a) {
  const SymExpr one = sym_int(1);
  const SymExpr two = sym_int(2);
  switch (kind) {
    case SymFunc::Sin:
      return sym_apply(SymFunc::Cos, a);
    case SymFunc::Cos:
      return sym_neg(sym_apply(SymFunc::Sin, a));
    case SymFunc::Tan:
      return sym_add({one, sym_pow(sym_apply(SymFunc::Tan, a), two)});
    case SymFunc::Sec:
      return sym_mul2(sym_apply(SymFunc::Sec, a), sym_apply(SymFunc::Tan, a));
    case SymFunc::Csc:
      return sym_neg(sym_mul2(sym_apply(SymFunc::Cot, a), sym_apply(SymFunc::Csc, a)));
    case SymFunc::Cot:
      return sym_neg(sym_add({one, sym_pow(sym_apply(SymFunc::Cot, a), two)}));
    case SymFunc::Asin:
      return sym_pow(sym_add({one, sym_neg(sym_pow(a, two))}), sym_num(SymNum::ratio(-1, 2)));
    case SymFunc::Acos:
      return sym_neg(outer_derivative(SymFunc::Asin, a));
    case SymFunc::Atan:
      return sym_pow(sym_add({one, sym_pow(a, two)}), sym_int(-1));
    case SymFunc::Sinh:
      return sym_apply(SymFunc::Cosh, a);
    case SymFunc::Cosh:
      return sym_apply(SymFunc::Sinh, a);
    case SymFunc::Tanh:
      return sym_add({one, sym_neg(sym_pow(sym_apply(SymFunc::Tanh, a), two))});
    case SymFunc::Exp:
      return sym_apply(SymFunc::Exp, a);
    case SymFunc::Log:
      return sym_pow(a, sym_int(-1));
    case SymFunc::Abs:
      return sym_mul2(a, sym_pow(sym_apply(SymFunc::Abs, a), sym_int(-1)));
  }
  return sym_nan();
}

}  // namespace

SymExpr sym_diff(const SymExpr& e, std::string_view name) {
  switch (e.tag()) {
    case SymTag::Number:
    case SymTag::Pi:
    case SymTag::E:
      return sym_int(0);
    case SymTag::Symbol:
      return sym_int(e.name() == name ? 1 : 0);
    case SymTag::Add: {
      std::vector<SymExpr> terms;
      terms.reserve(e.args().size());
      for (const SymExpr& t : e.args()) terms.push_back(sym_diff(t, name));
      return sym_add(std::move(terms));
    }
    case SymTag::Mul:
      return diff_product(e, name);
    case SymTag::Pow:
      return diff_power(e, name);
    case SymTag::Func: {
      SymExpr da = sym_diff(e.arg(), name);
      if (is_zero_number(da)) return sym_int(0);
      return sym_mul({outer_derivative(e.func(), e.arg()), std::move(da)});
    }
    case SymTag::Zoo:
    case SymTag::Nan:
      return sym_nan();
  }
  return sym_nan();
}

PyResult sympy_diff(PyArgs args) {
  PyValue first = VQ_TRY(first_argument("diff", args));
  SymExpr e = VQ_TRY(value_to_sym_expr(first));
  if (args.size() < 2) return py_type_error("diff() needs a variable");
  size_t i = 1;
  while (i < args.size()) {
    std::string v = VQ_TRY(expect_variable_name(args[i]));
    ++i;
    uint64_t n = 1;
    if (i < args.size() && (args[i].is(PyKind::Int) || args[i].is(PyKind::Float))) {
      n = saturating_trunc_u64(VQ_TRY(as_f64(args[i])));
      ++i;
    }
    // An order may be as large as 2**64 - 1. Once the derivative is 0 or
    // repeats itself (exp(x)) further rounds change nothing, so such an order
    // is answered whatever its size; any other derivative grows with every
    // round (1/x), so one round past the bound that still changes it refuses
    // the order instead of exhausting memory.
    for (uint64_t k = 0; k < n; ++k) {
      if (e.is(SymTag::Number) && e.num().is_zero()) break;
      VQ_TRY(count_work_step());
      SymExpr next = sym_diff(e, v);
      if (sym_eq(next, e)) break;
      if (k == kMaxDerivativeOrder)
        return py_unsupported("sympy.diff of an order above " + std::to_string(kMaxDerivativeOrder));
      e = std::move(next);
    }
  }
  return sym_expr_value(std::move(e));
}

}  // namespace vq
