// Convergence checks: the residual of a claimed ratio test, from the ratio of
// two terms far out in the series; and the improper integral over a half
// line once the integrand is continuous there and decays fast enough.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "handwritten/expression_text.h"
#include "handwritten/tharnisk.h"
#include "numeric/mpelem.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/pyfrac.h"
#include "symbolic/symcalc/args.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/symmod/limit.h"
#include "series/pylimit/entry.h"
#include "symbolic/symread.h"

namespace vq {
namespace {

// The precision of the terms' logarithms; the evaluation points are held
// with a wider mantissa so that P + 1 is exact.
constexpr uint64_t kRatioBits = 200;
constexpr uint64_t kPointBits = 256;

EvalError eval_kind(MpEvalError e) {
  switch (e) {
    case MpEvalError::ZeroDivisionError:
      return EvalError::ZeroDivision;
    case MpEvalError::OverflowError:
      return EvalError::Overflow;
    case MpEvalError::ValueError:
      return EvalError::Value;
    case MpEvalError::NotReal:
      break;
  }
  return EvalError::NotReal;
}

// The term at n = x as a sign and the logarithm of its magnitude.
PyResultOf<SignLog> term_sign_log(const SymExpr& term, double x) {
  MpFloat n(kPointBits);
  mpfr_set_d(n.raw(), x, MPFR_RNDN);
  MpEvalResult<SignLog> v = mpf_eval_bounded(term, n, kRatioBits, 0);
  if (!v.ok()) return expression_undefined_error(eval_kind(v.error()));
  return std::move(*v);
}

// |a(P + 1) / a(P)| as a double from the two logarithms.
double observed_ratio(const SignLog& at_p, const SignLog& at_next) {
  if (at_next.s == 0) return 0.0;
  MpFloat k(kRatioBits);
  mpfr_sub(k.raw(), at_next.L.raw(), at_p.L.raw(), MPFR_RNDN);
  if (mpfr_nan_p(k.raw())) return NAN;
  if (mpfr_inf_p(k.raw())) return mpfr_sgn(k.raw()) > 0 ? INFINITY : 0.0;
  const double kd = mpfr_get_d(k.raw(), MPFR_RNDN);
  // exp(700) is near the top of the double range.
  if (std::fabs(kd) > 700.0) return kd > 0.0 ? INFINITY : 0.0;
  return mpf_to_f64(mp_exp_fixed(mpfloat_round(std::move(k), kRatioBits), kRatioBits));
}

PyError err_not_continuous_from_a() {
  return py_value_error("the integrand is not continuous on the whole interval [a, infinity)");
}
PyError err_no_decay() {
  return py_value_error(
      "convergence cannot be established (the integrand does not decay faster than 1/x^1.01)");
}

}  // namespace

PyResult ratio_test_verdict(const PyValue& inputs, const PyValue& outputs) {
  const PyValue text = VQ_TRY(get_item(inputs, make_str("a")));
  const PyValue read = VQ_TRY(parse_expression_value(text, make_tuple({make_str("n")})));
  const SymExpr term = VQ_TRY(value_to_sym_expr(read));
  // Far out, where the ratio has settled to its limit for the series this
  // check is asked about.
  const double far = 1e12;
  const SignLog at_p = VQ_TRY(term_sign_log(term, far));
  const SignLog at_next = VQ_TRY(term_sign_log(term, far + 1.0));
  if (at_p.s == 0) return expression_undefined_error(EvalError::ZeroDivision);
  const double observed = observed_ratio(at_p, at_next);

  const PyValue claimed = VQ_TRY(get_item(outputs, make_str("ratio_limit")));
  double w = 1.0;
  if (const PyResultOf<double> limit = as_f64(claimed); limit.ok()) {
    const double q = std::fabs(*limit - observed) / std::max(std::fabs(observed), 1.0);
    // A claimed value that is no number, or an infinite ratio, is a full miss.
    if (!std::isnan(q)) w = std::max(q - 1e-10, 0.0);
  }
  const bool converges = VQ_TRY(py_lt(claimed, make_int(1)));
  const PyValue verdict = VQ_TRY(get_item(outputs, make_str("verdict")));
  const std::string_view expected = converges ? "converges" : "diverges";
  const double y = verdict.is(PyKind::Str) && verdict.as_str() == expected ? 0.0 : 1.0;
  return make_float(std::max(w, y));
}

PyResult improper_integral_verdict(const PyValue& f, double a) {
  const PyValue read = VQ_TRY(parse_expression_value(f, HelperArg()));
  const SymExpr integrand = VQ_TRY(value_to_sym_expr(read));
  const std::optional<Rational> start = rational_from_float_repr(a);
  if (!start) return err_not_finite_number();

  const DomainVerdict domain = collect_domain_conditions(integrand, "x");
  switch (domain.kind) {
    case DomainVerdict::Kind::NotContinuous:
      return err_not_continuous_from_a();
    case DomainVerdict::Kind::Undetermined:
      return py_unsupported("continuous_domain raises here");
    case DomainVerdict::Kind::Conditions: {
      bool all_hold = true;
      for (const DomainCondition& c : domain.conditions) {
        const HoldsFrom holds = condition_holds_from(c, "x", *start);
        if (holds == HoldsFrom::NotPolynomial) {
          return py_unsupported("continuous_domain on [a, oo) of a condition that is not polynomial");
        }
        all_hold = all_hold && holds == HoldsFrom::Holds;
      }
      if (!all_hold) return err_not_continuous_from_a();
      break;
    }
  }

  const SymExpr scaled = sym_mul2(sym_pow(sym_symbol("x"), sym_number(Rational(BigInt(101), BigInt(100)))), integrand);
  const BasicResult<LimitOutcome, NotModelled> limit = sym_asymptotic_series(scaled, "x", 1);
  if (!limit.ok()) return py_unsupported("limit at infinity: " + limit.error().debug_text());
  if (limit->kind != LimitOutcome::Kind::Finite) return err_no_decay();
  std::vector<std::string> free;
  sym_free_symbols(limit->value, free);
  if (!free.empty() || sym_has_zoo_or_nan(limit->value)) return err_no_decay();

  const PyValue function = VQ_TRY(compile_expression(integrand, {"x"}, true));
  const PyValue integral = VQ_TRY(quad_of_function(function, a, INFINITY));
  return make_dict({{make_str("integral"), integral}});
}

}  // namespace vq
