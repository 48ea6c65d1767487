// Continuity of a real function of one variable on a closed interval or a
// half line. The expression is reduced to conditions on its parts (a
// denominator is not zero, a logarithm's argument is positive, an even
// root's base is not negative, an inverse sine's argument lies in [-1, 1]);
// a condition that is a polynomial with rational coefficients is decided
// exactly from its real roots, any other by dense sampling.
#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/tharnisk.h"
#include "py/pyfmt.h"
#include "py/pyfrac.h"
#include "series/pylimit.h"
#include "symbolic/realroots.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/pysym/compile.h"

namespace vq {
namespace {

using Kind = DomainCondition::Kind;
using Verdict = DomainVerdict::Kind;

bool contains(const SymExpr& e, std::string_view var) { return sym_has_symbol(e, var); }

// The value of a constant expression, or of e at x; nothing when it fails.
std::optional<double> value_of(const SymExpr& e) {
  const BasicResult<double, EvalError> v = sym_eval_f64(e, no_variables);
  return v.ok() ? std::optional<double>(*v) : std::nullopt;
}
std::optional<double> value_at(const SymExpr& e, std::string_view var, double x) {
  auto lookup = [&](std::string_view name) -> std::optional<double> {
    return name == var ? std::optional<double>(x) : std::nullopt;
  };
  const BasicResult<double, EvalError> v = sym_eval_f64(e, lookup);
  return v.ok() ? std::optional<double>(*v) : std::nullopt;
}

bool is_polynomial_like(const SymExpr& g, std::string_view var) {
  switch (g.tag()) {
    case SymTag::Number:
    case SymTag::Pi:
    case SymTag::E:
    case SymTag::Symbol:
      return true;
    case SymTag::Add:
    case SymTag::Mul:
      return std::all_of(g.args().begin(), g.args().end(),
                         [&](const SymExpr& a) { return is_polynomial_like(a, var); });
    case SymTag::Pow:
      return g.exponent().is(SymTag::Number) && g.exponent().num().is_integer() &&
             is_polynomial_like(g.base(), var);
    case SymTag::Func:
    case SymTag::Zoo:
    case SymTag::Nan:
      return !contains(g, var);
  }
  return false;
}

bool is_linear_in(const SymExpr& g, std::string_view var) {
  const std::optional<std::vector<SymExpr>> coeffs = sym_poly_coeffs(g, var);
  if (!coeffs || coeffs->size() > 2) return false;
  return std::none_of(coeffs->begin(), coeffs->end(), [&](const SymExpr& c) { return contains(c, var); });
}

// Whether the sampling check can judge g: built from the variable through
// polynomials, monotone functions and sines or cosines of a linear argument,
// with the variable in one place of every sum and product.
bool is_checkable_condition(const SymExpr& g, std::string_view var) {
  if (!contains(g, var) || is_polynomial_like(g, var)) return true;
  switch (g.tag()) {
    case SymTag::Add:
    case SymTag::Mul: {
      const SymExpr* varying = nullptr;
      for (const SymExpr& part : g.args()) {
        if (!contains(part, var)) continue;
        if (varying != nullptr) return false;
        varying = &part;
      }
      return varying != nullptr && is_checkable_condition(*varying, var);
    }
    case SymTag::Pow:
      return g.exponent().is(SymTag::Number) && is_checkable_condition(g.base(), var);
    case SymTag::Func:
      switch (g.func()) {
        case SymFunc::Asin:
        case SymFunc::Acos:
        case SymFunc::Atan:
        case SymFunc::Sinh:
        case SymFunc::Cosh:
        case SymFunc::Tanh:
        case SymFunc::Exp:
        case SymFunc::Log:
          return is_checkable_condition(g.arg(), var);
        case SymFunc::Sin:
        case SymFunc::Cos: {
          const SymExpr& u = g.arg();
          if (is_linear_in(u, var)) return true;
          return u.is(SymTag::Func) && u.func() == SymFunc::Abs && is_linear_in(u.arg(), var);
        }
        default:
          return false;
      }
    default:
      return false;
  }
}

Verdict push_condition(Kind kind, const SymExpr& g, std::string_view var, std::vector<DomainCondition>& out) {
  if (!is_checkable_condition(g, var)) return Verdict::Undetermined;
  out.push_back(DomainCondition{kind, g});
  return Verdict::Conditions;
}

Verdict constant_base_sign(const SymExpr& base) {
  const std::optional<double> v = value_of(base);
  if (!v || !std::isfinite(*v)) return Verdict::Undetermined;
  return *v >= 0.0 ? Verdict::Conditions : Verdict::NotContinuous;
}

// The conditions of the logarithms, inverse sines and cosines and even roots.
Verdict gather_function_conditions(const SymExpr& e, std::string_view var, std::vector<DomainCondition>& out) {
  switch (e.tag()) {
    case SymTag::Add:
    case SymTag::Mul:
      for (const SymExpr& part : e.args()) {
        if (const Verdict v = gather_function_conditions(part, var, out); v != Verdict::Conditions) return v;
      }
      return Verdict::Conditions;
    case SymTag::Pow: {
      if (const Verdict v = gather_function_conditions(e.base(), var, out); v != Verdict::Conditions) return v;
      if (const Verdict v = gather_function_conditions(e.exponent(), var, out); v != Verdict::Conditions) return v;
      const SymExpr& exponent = e.exponent();
      // An odd root (integers included) is real for every real base.
      if (exponent.is(SymTag::Number) && exponent.num().den().is_odd()) return Verdict::Conditions;
      if (contains(e.base(), var)) return push_condition(Kind::NonNegative, e.base(), var, out);
      return constant_base_sign(e.base());
    }
    case SymTag::Func: {
      const SymExpr& u = e.arg();
      const bool inverse = e.func() == SymFunc::Asin || e.func() == SymFunc::Acos;
      if (inverse || e.func() == SymFunc::Log) {
        if (contains(u, var)) {
          const Verdict v = push_condition(inverse ? Kind::WithinUnit : Kind::Positive, u, var, out);
          if (v != Verdict::Conditions) return v;
        } else {
          const std::optional<double> x = value_of(u);
          if (!x || !std::isfinite(*x)) return Verdict::Undetermined;
          if (inverse ? std::fabs(*x) > 1.0 : *x <= 0.0) return Verdict::NotContinuous;
        }
      }
      return gather_function_conditions(u, var, out);
    }
    default:
      return Verdict::Conditions;
  }
}

// True for a power whose exponent is below 0 (a number, or a constant that
// evaluates below 0).
bool negative_exponent(const SymExpr& exponent) {
  if (exponent.is(SymTag::Number)) return exponent.num().sign() < 0;
  const std::optional<double> v = value_of(exponent);
  return v && *v < 0.0;
}

// Every expression that divides somewhere in e, in walk order.
void collect_denominators(const SymExpr& e, std::vector<SymExpr>& out) {
  switch (e.tag()) {
    case SymTag::Pow: {
      const SymExpr& base = e.base();
      if (!negative_exponent(e.exponent())) {
        collect_denominators(base, out);
        collect_denominators(e.exponent(), out);
        return;
      }
      collect_denominators(e.exponent(), out);
      if (base.is(SymTag::Func)) {
        // 1/tan(u) is cos(u)/sin(u) and 1/cot(u) is sin(u)/cos(u); 1/sec(u)
        // and 1/csc(u) divide by nothing.
        switch (base.func()) {
          case SymFunc::Tan:
            collect_denominators(base.arg(), out);
            out.push_back(sym_apply(SymFunc::Sin, base.arg()));
            return;
          case SymFunc::Cot:
            collect_denominators(base.arg(), out);
            out.push_back(sym_apply(SymFunc::Cos, base.arg()));
            return;
          case SymFunc::Sec:
          case SymFunc::Csc:
            collect_denominators(base.arg(), out);
            return;
          default:
            break;
        }
      }
      collect_denominators(base, out);
      out.push_back(base);
      return;
    }
    case SymTag::Add:
    case SymTag::Mul:
      for (const SymExpr& part : e.args()) collect_denominators(part, out);
      return;
    case SymTag::Func: {
      const SymExpr& u = e.arg();
      collect_denominators(u, out);
      switch (e.func()) {
        case SymFunc::Tan:
        case SymFunc::Sec:
          out.push_back(sym_apply(SymFunc::Cos, u));
          return;
        case SymFunc::Csc:
        case SymFunc::Cot:
          out.push_back(sym_apply(SymFunc::Sin, u));
          return;
        case SymFunc::Log:
          out.push_back(u);
          return;
        default:
          return;
      }
    }
    default:
      return;
  }
}

// ---- deciding one condition ----

DomainCondition with_expression(Kind kind, SymExpr g) { return DomainCondition{kind, std::move(g)}; }
SymExpr one_minus(const SymExpr& g) { return sym_add({sym_int(1), sym_neg(g)}); }
SymExpr one_plus(const SymExpr& g) { return sym_add({sym_int(1), g}); }

Rational midpoint(const Rational& a, const Rational& b) { return (a + b) / Rational(2); }

// A test point for a root: its exact value or the middle of its interval.
Rational root_point(const RealRoot& r) { return r.is_exact() ? r.value : midpoint(r.lo, r.hi); }

// The exact check of a polynomial condition between lo and hi (hi absent:
// no upper end).
bool polynomial_condition_holds(Kind kind, const Poly& p, const Rational& lo, const std::optional<Rational>& hi) {
  if (p.coeffs.empty()) return kind == Kind::NonNegative;
  const std::vector<Rational> square_free = poly_sqf_part(p).coeffs;
  std::vector<Rational> roots;
  for (RealRoot r : isolate_real_roots(p)) {
    if (cmp_root_to_rational(r, square_free, lo) < 0) continue;
    if (hi && cmp_root_to_rational(r, square_free, *hi) > 0) continue;
    roots.push_back(root_point(r));
  }
  const Rational at_lo = poly_eval_rational(p.coeffs, lo);
  switch (kind) {
    case Kind::NonZero:
      return roots.empty();
    case Kind::Positive:
      return roots.empty() && at_lo.sign() > 0;
    case Kind::NonNegative: {
      if (at_lo.sign() < 0) return false;
      if (hi) {
        if (poly_eval_rational(p.coeffs, *hi).sign() < 0) return false;
      } else if (p.coeffs.size() > 1 && p.coeffs.back().sign() <= 0) {
        return false;
      }
      std::vector<Rational> tests{lo};
      tests.insert(tests.end(), roots.begin(), roots.end());
      if (hi) tests.push_back(*hi);
      for (size_t i = 0; i + 1 < tests.size(); ++i) {
        if (tests[i] < tests[i + 1] && poly_eval_rational(p.coeffs, midpoint(tests[i], tests[i + 1])).sign() < 0) {
          return false;
        }
      }
      return true;
    }
    case Kind::WithinUnit:
      break;
  }
  return false;
}

// Whether v satisfies the condition's sign.
bool sign_ok(Kind kind, double v) {
  switch (kind) {
    case Kind::NonZero:
      return v != 0.0;
    case Kind::Positive:
      return v > 0.0;
    case Kind::NonNegative:
      return v >= 0.0;
    case Kind::WithinUnit:
      break;
  }
  return false;
}

// g at an end: exactly substituted, evaluated only when that leaves no number.
std::optional<double> value_at_end(const SymExpr& g, std::string_view var, const Rational& end, double end_f64) {
  const SymExpr at = sym_substitute(g, var, sym_number(end));
  if (at.is(SymTag::Number)) return at.num().to_double();
  return value_at(at, var, end_f64);
}

// The sampling check of a condition that is no polynomial: 4001 points, no
// sign change, and every local minimum of |g| searched for a zero between
// the samples.
bool sampled_condition_holds(Kind kind, const SymExpr& g, std::string_view var, const Rational& lo,
                             const Rational& hi) {
  constexpr int kSamples = 4000;
  const double lo_f = lo.to_double();
  const double hi_f = hi.to_double();
  std::vector<double> x(kSamples + 1);
  std::vector<double> v(kSamples + 1);
  for (int k = 0; k <= kSamples; ++k) x[k] = static_cast<double>(k) * (hi_f - lo_f) / kSamples + lo_f;
  for (int k = 0; k <= kSamples; ++k) {
    std::optional<double> value;
    if (k == 0) {
      value = value_at_end(g, var, lo, lo_f);
    } else if (k == kSamples) {
      value = value_at_end(g, var, hi, hi_f);
    } else {
      value = value_at(g, var, x[k]);
    }
    if (!value || !std::isfinite(*value)) return false;
    v[k] = *value;
  }
  double largest = 0.0;
  for (int k = 0; k <= kSamples; ++k) {
    if (!sign_ok(kind, v[k])) return false;
    if (k > 0 && ((v[k - 1] > 0.0 && v[k] < 0.0) || (v[k - 1] < 0.0 && v[k] > 0.0))) return false;
    largest = std::max(largest, std::fabs(v[k]));
  }
  // A zero between two samples shows as a local minimum of |g| that the
  // samples miss: search each one.
  const double tol = std::max(largest, 1e-300) * 1e-13;
  for (int k = 1; k < kSamples; ++k) {
    if (!(std::fabs(v[k - 1]) >= std::fabs(v[k]) && std::fabs(v[k + 1]) >= std::fabs(v[k]))) continue;
    double l = x[k - 1];
    double h = x[k + 1];
    for (int step = 0; step < 80; ++step) {
      const std::optional<double> g1 = value_at(g, var, l + 0.381966 * (h - l));
      const std::optional<double> g2 = value_at(g, var, l + 0.618034 * (h - l));
      if (!g1 || !g2) return false;
      if (std::fabs(*g2) > std::fabs(*g1)) {
        h = l + 0.618034 * (h - l);
      } else {
        l = l + 0.381966 * (h - l);
      }
    }
    const std::optional<double> m = value_at(g, var, (l + h) / 2.0);
    if (!m) return false;
    if (kind != Kind::NonNegative && std::fabs(*m) <= tol) return false;
    if (!sign_ok(kind, *m)) return false;
  }
  return true;
}

bool condition_holds_on_interval(const DomainCondition& c, std::string_view var, const Rational& lo,
                                 const Rational& hi) {
  if (c.kind == Kind::WithinUnit) {
    return condition_holds_on_interval(with_expression(Kind::NonNegative, one_minus(c.g)), var, lo, hi) &&
           condition_holds_on_interval(with_expression(Kind::NonNegative, one_plus(c.g)), var, lo, hi);
  }
  BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(c.g, poly_generator(var));
  if (p.ok()) return polynomial_condition_holds(c.kind, *p, lo, hi);
  return sampled_condition_holds(c.kind, c.g, var, lo, hi);
}

PyError not_continuous_error(double lo, double hi) {
  return py_value_error("the function is not continuous (or not real) on the whole interval [" +
                        format_float_spec(lo, "g") + ", " + format_float_spec(hi, "g") + "]");
}

}  // namespace

DomainVerdict collect_domain_conditions(const SymExpr& e, std::string_view variable) {
  DomainVerdict verdict;
  verdict.kind = gather_function_conditions(e, variable, verdict.conditions);
  if (verdict.kind != Verdict::Conditions) return verdict;
  std::vector<SymExpr> denominators;
  collect_denominators(e, denominators);
  for (const SymExpr& d : denominators) {
    if (contains(d, variable)) {
      // Even a denominator the sampling check may misjudge (1/(x - sin(x)),
      // positive on [1, 2]) is a condition to check, not a verdict.
      verdict.conditions.push_back(DomainCondition{Kind::NonZero, d});
      continue;
    }
    const std::optional<double> v = value_of(d);
    if (v && *v == 0.0) return DomainVerdict{Verdict::NotContinuous, {}};
  }
  return verdict;
}

HoldsFrom condition_holds_from(const DomainCondition& c, std::string_view variable, const Rational& a) {
  if (c.kind == Kind::WithinUnit) {
    const HoldsFrom upper = condition_holds_from(with_expression(Kind::NonNegative, one_minus(c.g)), variable, a);
    if (upper != HoldsFrom::Holds) return upper;
    return condition_holds_from(with_expression(Kind::NonNegative, one_plus(c.g)), variable, a);
  }
  BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(c.g, poly_generator(variable));
  if (!p.ok()) return HoldsFrom::NotPolynomial;
  return polynomial_condition_holds(c.kind, *p, a, std::nullopt) ? HoldsFrom::Holds : HoldsFrom::Fails;
}

PyStatus continuous_on_interval(const SymExpr& e, std::string_view variable, double a, double b) {
  const std::optional<Rational> ea = rational_from_float_repr(a);
  const std::optional<Rational> eb = rational_from_float_repr(b);
  if (!ea || !eb) return err_not_finite_number();
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  const Rational& lo_exact = a <= b ? *ea : *eb;
  const Rational& hi_exact = a <= b ? *eb : *ea;
  const DomainVerdict verdict = collect_domain_conditions(e, variable);
  switch (verdict.kind) {
    case Verdict::NotContinuous:
      return not_continuous_error(lo, hi);
    case Verdict::Conditions:
      for (const DomainCondition& c : verdict.conditions) {
        if (!condition_holds_on_interval(c, variable, lo_exact, hi_exact)) return not_continuous_error(lo, hi);
      }
      return Unit{};
    case Verdict::Undetermined: {
      // Only a walk over the interval is left: the function must at least be
      // defined at every point of a fine grid.
      const PyValue f = VQ_TRY(compile_expression(e, {std::string(variable)}, false));
      for (int i = 0; i <= 400; ++i) {
        const PyValue x = make_float(static_cast<double>(i) * (hi - lo) / 400.0 + lo);
        VQ_TRY(call_value(f, PyArgs(&x, 1)));
      }
      return Unit{};
    }
  }
  return Unit{};
}

}  // namespace vq
