// Linear first-order equations with constant coefficients, solved by the
// integrating factor e^(a t): constant and exponential forcing, and the brine
// mixing tank. Each value is computed in the order its formula is written;
// the reported digits depend on it. A sum whose two terms cancel is computed
// again wider until two widths agree (extended.h); one that the doubles cannot give at all
// (an exponential beyond or below them, terms that cancel past the guard or
// to its 0) from the inputs as typed, as wide as it needs (wide_number.h).
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "procedures.h"
#include "procedures/exact_sign.h"
#include "procedures/extended.h"
#include "procedures/first_order/relaxation.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {
namespace {

// Whether a guarded value is a number other than 0 (the guard gives 0.0 for
// a sum below 1e-13 of its terms).
bool nonzero(const Val& v) {
  const PyResultOf<bool> zero = is_true(v == 0);
  return zero.ok() && !*zero;
}

// Whether an exponential left the normal doubles below them where the
// factor it multiplies is not 0: their product, which may lie well inside
// the doubles (-5e157 e^-787), has lost its digits or all of it.
bool factor_lost(const Val& exponential, const Val& factor) {
  return exponential.ok() && !normal_double(exponential) && nonzero(factor);
}

// Whether the sum of the doubles says nothing of the answer that the exact
// inputs would not settle: a refusal they may still answer (an exponential
// beyond the doubles before what scales it, terms that cancel beyond the
// guard), an exponential below them (`lost`), and a sum the guard took for
// the 0 of its terms' rounding, which the terms' exact values may not be.
bool settles_wider(const Val& guarded, std::initializer_list<Val> terms, bool lost = false) {
  if (!guarded.ok()) return recomputable_refusal(guarded.error());
  if (lost) return true;
  if (nonzero(guarded)) return false;
  for (const Val& t : terms)
    if (nonzero(t)) return true;
  return false;
}

// y' + a y = b, y(0) = y0: y = b/a + (y0 - b/a) e^(-a t).
PyResult linear_first_order(PyValue a_, PyValue b_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, y0_, t_}));
  const Val a = a_, b = b_, y0 = y0_, t = t_;
  if (VQ_TRY(is_true(a == 0))) return py_value_error("a must not be 0 (then y = y0 + b t directly)");
  const Val s = b / a;
  const Val d = y0 - s;
  const Val E = checked_exp(-a * t);
  const Val h = d * E;
  const Val y = s + h;
  Val guarded = y.ok() ? Val(cancellation_guard(y.value(), make_tuple({s.value(), h.value()}))) : y;
  // An input among the subnormals has a double short of the digits typed:
  // y and b/a are then formed from the typed values.
  const bool subnormal = any_subnormal({a_, b_, y0_, t_});
  const Val steady_value = subnormal ? float_value(typed_fraction(b) / typed_fraction(a)) : s;
  // A steady value b/a beyond the doubles (a subnormal a) has no value to
  // show, while y may well have one: it is left out of the answer.
  const bool steady_shown = steady_value.ok() && std::isfinite(VQ_TRY(as_f64(steady_value.value())));
  // Where the doubles say nothing of y, it is y0 e^(-at) + (b/a)(1 - e^(-at))
  // from the inputs as typed, whose expm1 keeps the a t that e^(-at) rounds
  // away next to 1: also where b/a, y0 - b/a or their sum left the normal
  // doubles with their digits (a = 5e-324 makes b/a infinite, while y is y0
  // + b t to every digit shown; a transient beyond the doubles that b/a
  // brings back inside them).
  if (settles_wider(guarded, {s, h}, factor_lost(E, d)) || !full_precision(s) || !full_precision(d) ||
      (y.ok() && !full_precision(y)) || subnormal) {
    const PyResultOf<Rational> A = typed_rational(a), B = typed_rational(b);
    const PyResultOf<Rational> Y0 = typed_rational(y0), T = typed_rational(t);
    if (!A || !B || !Y0 || !T) return not_finite_error();
    const Rational steady = *B / *A, x = *A * *T;
    const std::optional<double> wide =
        wide::settled_sum([&] { return std::optional<wide::Sum>(wide::relaxation(*Y0, steady, x)); });
    const RelaxedShown shown = relaxed_shown(recomputed_answer(wide, guarded), steady_value, *Y0, steady, x);
    if (!steady_shown)
      return result_dict({{"y", at_start(told_apart_output(finite_result(recomputed_answer(wide, guarded)),
                                                               {steady, *Y0},
                                                               [&] { return wide::relaxation_digits(*Y0, steady, x); }),
                                            t_, y0_)}});
    return result_dict({{"y", at_start(shown.value, t_, y0_)}, {"y_steady", shown.limit}});
  }
  VQ_TRY(guarded.result());
  // Recomputed where the sum cancels (unless the guard took it for 0), or
  // where y0 next to b/a left d few digits that a growing e^(-a t) magnifies:
  // d errs by the roundings of y0 and b/a, which cost y digits only where,
  // carried by e^(-a t), they weigh against y itself; under a decaying or
  // moderate e^(-a t) the doubles stand.
  const auto difference_weighs = [&] {
    return cancels(d, abs_value(y0) + abs_value(s)) &&
           cancels(guarded, abs_value(s) + (abs_value(y0) + abs_value(s)) * abs_value(E));
  };
  if (nonzero(guarded) && (cancels(guarded, abs_value(s) + abs_value(h)) || difference_weighs())) {
    guarded = at_extended_precision([&] {
      const Val A = extended(typed_fraction(a)), S = extended(typed_fraction(b)) / A;
      return S + (extended(typed_fraction(y0)) - S) * extended_fn("exp", -A * extended(typed_fraction(t)));
    });
  }
  // y beside the equilibrium and its start keeps the digits that tell it
  // from them, from the inputs as typed.
  const RelaxedShown shown =
      VQ_TRY(relaxed_shown(guarded, s, VQ_TRY(as_f64(y0_)), transient_bound(d, y0, s, E),
                           VQ_TRY(as_f64(VQ_TRY((a * t).result()))),
                           [](const auto& A, const auto& B, const auto& Y0, const auto& T) {
                             return std::array{Y0, B / A, A * T};
                           },
                           a_, b_, y0_, t_));
  return result_dict({{"y", at_start(shown.value, t_, y0_)}, {"y_steady", shown.limit}});
}

// y' + a y = b e^(c t), y(0) = y0. The resonance c = -a is decided exactly,
// on a and c as typed: a sum that is merely tiny (a = 10, c =
// -9.9999999999999999999999, whose doubles sum to 0) takes the ordinary
// formula.
PyResult linear_first_order_exponential_forcing(PyValue a_, PyValue b_, PyValue c_, PyValue y0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({a_, b_, c_, y0_, t_}));
  const Val a = a_, b = b_, c = c_, y0 = y0_, t = t_;
  // Typed values of sum 0 have doubles of sum 0.
  if (VQ_TRY(is_true(a + c == 0)) &&
      VQ_TRY(typed_sign([](const auto& x, const auto& z) { return x + z; }, a_, c_)).sign == 0) {
    // y0 + b t next to 0 keeps only the digits its two terms do not share:
    // it is taken from their exact values. y0 + b t times e^(-at) in parts
    // where e^(-at) alone leaves the normal doubles and the product need not.
    Val sum = y0 + b * t;
    if (cancels(sum, abs_value(y0) + abs_value(b * t)))
      sum = (*typed_rational(y0) + *typed_rational(b) * *typed_rational(t)).to_double();
    const Val y = exp_times(sum, -a * t);
    return result_dict({{"y", finite_result(y)}, {"resonant", make_bool(true)}});
  }
  const Val k = b / (a + c);
  // y = y0 e^(-at) + k (e^(ct) - e^(-at)), k = b/(a + c), from the exact
  // inputs: with e^(ct) - e^(-at) as e^(-at) expm1((a + c) t) where the
  // exponents are close, its terms as they are where they are not.
  const auto exact_solution = [&]() -> std::optional<wide::Sum> {
    using namespace wide;
    const PyResultOf<Rational> A = typed_rational(a), B = typed_rational(b), C = typed_rational(c),
                                   T = typed_rational(t), Y0 = typed_rational(y0);
    if (!A || !B || !C || !T || !Y0) return std::nullopt;
    const Rational K = *B / (*A + *C), S = (*A + *C) * *T;
    const Wide E = function(mpfr_exp, -Wide(*A * *T));
    // A term of a factor 0 is 0, whatever the size of the other.
    const auto times = [](const Rational& factor, const Wide& x) {
      return factor.is_zero() ? Sum{} : term(Wide(factor) * x);
    };
    if (K.is_zero()) return times(*Y0, E);
    if (S.abs() < Rational(1)) return times(*Y0, E) + term(Wide(K) * E * function(mpfr_expm1, Wide(S)));
    // y0 - k exactly: a y0 equal to k leaves k e^(ct) alone, however far
    // e^(-at) lies beyond the doubles.
    return times(K, function(mpfr_exp, Wide(*C * *T))) + times(*Y0 - K, E);
  };
  // a + c beyond the doubles, or a quotient k outside the normal doubles
  // (its digits gone): the solution from the inputs as typed.
  if (!normal_double(a + c) || (VQ_TRY(is_true(b != 0)) && !normal_double(k))) {
    const std::optional<double> wide = wide::settled_sum(exact_solution);
    return result_dict({{"y", finite_result(recomputed_answer(wide, not_finite_error()))}, {"resonant", make_bool(false)}});
  }
  // e^(c t) first, so that its overflow is the one reported.
  const Val growth = checked_exp(c * t);
  const Val p = k * growth;
  const Val decay = checked_exp(-a * t);
  const Val h = (y0 - k) * decay;
  const Val y = p + h;
  Val guarded = y.ok() ? Val(cancellation_guard(y.value(), make_tuple({p.value(), h.value()}))) : y;
  // Where the doubles say nothing of y (an exponential beyond them or below
  // them, terms that cancel beyond the guard or to its 0, a sum beyond them
  // or below the normal doubles), the inputs as typed do.
  if (settles_wider(guarded, {p, h}, factor_lost(growth, k) || factor_lost(decay, y0 - k)) ||
      (y.ok() && !full_precision(y))) {
    const std::optional<double> wide = wide::settled_sum(exact_solution);
    return result_dict({{"y", finite_result(recomputed_answer(wide, guarded))}, {"resonant", make_bool(false)}});
  }
  VQ_TRY(guarded.result());
  if (nonzero(guarded) && (cancels(guarded, abs_value(p) + abs_value(h)) || cancels(y0 - k, abs_value(y0) + abs_value(k)))) {
    guarded = at_extended_precision([&] {
      const Val A = extended(typed_fraction(a)), C = extended(typed_fraction(c)), T = extended(typed_fraction(t));
      const Val K = extended(typed_fraction(b)) / (A + C);
      return K * extended_fn("exp", C * T) + (extended(typed_fraction(y0)) - K) * extended_fn("exp", -A * T);
    });
  }
  return result_dict({{"y", finite_result(guarded)}, {"resonant", make_bool(false)}});
}

// A' = r c_in - (r/V) A, A(0) = A0: A = c_in V + (A0 - c_in V) e^(-r t/V).
PyResult mixing_tank(PyValue V_, PyValue r_, PyValue c_in_, PyValue A0_, PyValue t_) {
  VQ_TRY(require_finite_inputs({V_, r_, c_in_, A0_, t_}));
  const Val V = V_, r = r_, c_in = c_in_, A0 = A0_, t = t_;
  if (VQ_TRY(is_true(V <= 0)) || VQ_TRY(is_true(r <= 0)) || VQ_TRY(is_true(c_in < 0)) ||
      VQ_TRY(is_true(A0 < 0))) {
    return py_value_error("needs V > 0, r > 0, c_in >= 0, A0 >= 0");
  }
  const Val L = c_in * V;
  const Val d = A0 - L;
  // An e^(-rt/V) beyond the doubles is no answer yet: A0 next to (or at) the
  // limit keeps A inside them.
  const Val e = checked_exp(-r * t / V);
  const Val A = L + d * e;
  // The concentration comes from the unrounded amount.
  const Val concentration = A / V;
  // A sum of nearly opposite terms, or a value that left the normal doubles
  // (c_in V below them, an e^(-rt/V) beyond or below them, a concentration
  // of a subnormal volume, r t below them), is formed from the inputs as typed,
  // as A0 e^(-x) + L (1 - e^(-x)), which keeps the x = r t/V that e^(-x)
  // rounds away, as wide as its terms' cancellation needs.
  // So, too, where A0 next to c_in V leaves d the digits the two do not
  // share, whose reading e^(-rt/V) carries into A: they weigh only under a
  // growing e^(-rt/V) (a negative t), as in the linear equation.
  const bool difference_weighs =
      cancels(d, A0 + L) && cancels(A, L + (abs_value(A0) + abs_value(L)) * abs_value(e));
  const bool lost = !e.ok() ? recomputable_refusal(e.error())
                            : cancels(A, L + abs_value(d * e)) || !full_precision(L) || !normal_double(e) ||
                                  !normal_double(A) || !normal_double(concentration) ||
                                  (VQ_TRY(is_true(t != 0)) && !normal_double(r * t)) || difference_weighs;
  if (lost) {
    // A difference A0 - L of a normal size that e^(-rt/V) takes beyond the
    // doubles is beyond them whatever L: the doubles tell it at once.
    const Val y = -r * t / V;
    if (!e.ok() && wide::surely_beyond(VQ_TRY(as_f64(VQ_TRY(d.result()))), VQ_TRY(as_f64(VQ_TRY(y.result())))))
      return e.error();
    const PyResultOf<Rational> Vq = typed_rational(V), rq = typed_rational(r),
                                   cq = typed_rational(c_in), A0q = typed_rational(A0),
                                   tq = typed_rational(t);
    if (!Vq || !rq || !cq || !A0q || !tq) return not_finite_error();
    const Rational L_exact = *cq * *Vq, x = *rq * *tq / *Vq;
    // The amount, and the concentration from the sum it settled at: A/V
    // cancels as far as A does.
    std::optional<wide::Sum> settled;
    const std::optional<double> amount = wide::settled_sum([&] {
      settled = wide::relaxation(*A0q, L_exact, x);
      return settled;
    });
    const std::optional<double> per_volume =
        amount && std::isfinite(*amount)
            ? wide::nearest_double(settled->value / wide::Wide(*Vq)).value_or(std::numeric_limits<double>::infinity())
            : amount;
    const Val doubles = e.ok() ? A : e;
    const RelaxedShown shown =
        relaxed_shown(recomputed_answer(amount, doubles), wide::float_result(wide::Wide(L_exact)), *A0q, L_exact, x);
    // The concentration beside c_in, which it approaches as A approaches c_in
    // V.
    const Val concentration_shown =
        told_apart_output(finite_result(recomputed_answer(per_volume, doubles)), {*cq}, [&] {
          return wide::relaxation_digits_of(*A0q, L_exact, x, [&](const wide::Wide& amount_wide) {
            return std::optional<wide::Wide>(amount_wide / wide::Wide(*Vq));
          });
        });
    return result_dict({{"A", at_start(shown.value, t_, A0_)},
                        {"A_limit", shown.limit},
                        {"concentration", concentration_shown}});
  }
  // The amount beside its limit and its start keeps the digits that tell it
  // from them, from the inputs as typed.
  const RelaxedShown shown =
      VQ_TRY(relaxed_shown(A, L, VQ_TRY(as_f64(A0_)), transient_bound(d, A0, L, e),
                           VQ_TRY(as_f64(VQ_TRY((r * t / V).result()))),
                           [](const auto& Vq, const auto& rq, const auto& cq, const auto& A0q, const auto& tq) {
                             return std::array{A0q, cq * Vq, rq * tq / Vq};
                           },
                           V_, r_, c_in_, A0_, t_));
  // The concentration beside c_in, which it approaches as A approaches c_in
  // V (A0/V its start, which no answer writes): with the digits that tell
  // the two apart where twelve would write them alike or across, decided on
  // the doubles first, then in 128-bit quotients of the inputs as typed, and
  // where those leave a digit open, wide.
  Val concentration_shown = concentration;
  {
    const double inflow = VQ_TRY(as_f64(c_in_)), start = VQ_TRY(as_f64(A0_)), limit = VQ_TRY(as_f64(VQ_TRY(L.result())));
    const double transient = transient_bound(d, A0, L, e) / VQ_TRY(as_f64(V_));
    const int from_start = side_of(start, limit);
    // Beyond 1e-38 of the limit (the doubles' |A0 - c_in V| e^(-rt/V) less
    // their errors), forty exact digits tell the two apart.
    const double floor = (std::fabs(start - limit) - 0x1p-44 * (std::fabs(start) + std::fabs(limit))) *
                         std::exp(-VQ_TRY(as_f64(VQ_TRY((r * t / V).result()))));
    const bool far = floor * (1 - 0x1p-20) > 1e-38 * std::fabs(limit);
    if (const std::optional<Val> fast = told_apart_by_doubles(
            concentration, {{inflow, transient <= 1e-45 * std::fabs(inflow), from_start, false, far}})) {
      concentration_shown = *fast;
    } else if (const std::optional<Val> near = near_limit_alone(
                   concentration, SmallQuotient::of(A0_) / SmallQuotient::of(V_), SmallQuotient::of(c_in_),
                   (SmallQuotient::of(r_) * SmallQuotient::of(t_) / SmallQuotient::of(V_)).bounded())) {
      concentration_shown = *near;
    } else {
      const std::array<Rational, 5> typed = VQ_TRY(typed_values(V_, r_, c_in_, A0_, t_));
      const Rational &Vq = typed[0], &cq = typed[2], &A0q = typed[3];
      const Rational L_exact = cq * Vq, x = typed[1] * typed[4] / Vq;
      concentration_shown = told_apart_output(finite_result(concentration), {cq}, [&] {
        return wide::relaxation_digits_of(A0q, L_exact, x, [&](const wide::Wide& amount) {
          return std::optional<wide::Wide>(amount / wide::Wide(Vq));
        });
      });
    }
  }
  return result_dict(
      {{"A", at_start(shown.value, t_, A0_)}, {"A_limit", shown.limit}, {"concentration", concentration_shown}});
}

}  // namespace

VQ_PROCEDURE_ROW(linear_first_order){
    .key = "linear_first_order",
    .inputs = {"a", "b", "y0", "t"},
    .run = call_procedure<linear_first_order>,
};

VQ_PROCEDURE_ROW(linear_first_order_exponential_forcing){
    .key = "linear_first_order_exponential_forcing",
    .inputs = {"a", "b", "c", "y0", "t"},
    .run = call_procedure<linear_first_order_exponential_forcing>,
};

VQ_PROCEDURE_ROW(mixing_tank){
    .key = "mixing_tank",
    .inputs = {"V", "r", "c_in", "A0", "t"},
    .run = call_procedure<mixing_tank>,
};

}  // namespace vq
