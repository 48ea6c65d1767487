#pragma once
// The limit engine: expressions expanded in a positive infinitesimal t (t ->
// 0 from above) after the variable is replaced by a series in t, and limits
// read off the leading term. An expansion is a finite sum of c t**e with
// rational exponents and an optional remainder O(t**order), or one of three
// classes that are no power series: exponentially small (like exp(-1/t)),
// exponentially large with a sign (like exp(1/t)) and oscillating (like
// sin(1/t)). Products keep exponents within 8 of their leading one.
//
// Every case that is not modelled is a NotModelled with a fixed reason; the
// entries limit_at_point and sym_asymptotic_series are declared on their own
// in series/pylimit/entry.h.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "base/result.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"
#include "symbolic/symmod/limit.h"

namespace vq {

// ---- The work of one limit ----

// Nested functions of fractional powers (sin(sin(1 + sqrt(x)))) give
// coefficients that are sums of products of earlier coefficients, and the
// work of an expansion can grow far beyond what a limit is worth. A limit
// entry installs an ExpansionWork for the current thread: the arithmetic
// charges it steps (coefficient products and sums, evaluated nodes, Taylor
// derivatives), the symbolic work it causes counts as well (nodes built and
// compared), and it stops with work_exhausted() once the allowance is spent;
// the entry then answers by continuity or not at all. The count is
// deterministic: the same call stops at the same step on every machine.
// The values of the constant coefficients it judges are remembered by node,
// so a coefficient shared by later ones is evaluated once.
class ExpansionWork {
 public:
  explicit ExpansionWork(uint64_t allowance);
  ~ExpansionWork();
  ExpansionWork(const ExpansionWork&) = delete;
  ExpansionWork& operator=(const ExpansionWork&) = delete;

  // True once a charge went past the allowance; it stays so.
  bool exhausted() const { return exhausted_; }
  // The steps charged and the symbolic work (sym_work_steps) done since the
  // work was installed.
  uint64_t steps() const;
  // Adds n steps; false once the allowance is spent.
  bool charge(uint64_t n);
  SymValueMemo& memo() { return memo_; }

 private:
  uint64_t allowance_;
  uint64_t charged_ = 0;
  uint64_t symbolic_start_;
  bool exhausted_ = false;
  SymValueMemo memo_;
  ExpansionWork* outer_;
};

// Charges the work installed on this thread (nothing installed: unbounded);
// false once its allowance is spent.
bool charge_work(uint64_t n);
// The steps of a sum or product with the coefficient as an operand: the
// canonical constructors walk the terms or factors of their operands.
uint64_t coefficient_steps(const SymExpr& c);
// The NotModelled that ends an expansion whose allowance is spent; the
// entries never show its reason.
NotModelled work_exhausted();
// The double of a coefficient with no symbol values (sym_eval_f64), through
// the installed work's memo, the nodes it newly evaluates charged as steps.
BasicResult<double, EvalError> coefficient_value(const SymExpr& c);

// ---- Asymptotic series ----

// An expansion in t. Terms: the sum of coefficient * t**exponent plus
// O(t**order) when there is an order (exact without one); no terms and no
// order is exactly zero, no terms with an order vanishes to that order.
//
// A value smaller than every power of t leaves no trace in an order, yet it
// is not nothing: 1 + exp(-1/t) is 1 only up to it, and exp(1/t) times the
// difference from 1 is 1, not 0. Terms without an order therefore mark such a
// dropped term (small_remainder); when their terms cancel, what is left is
// exponentially small, not exactly zero.
//
// An oscillation carries its size in `order`: it is O(t**order), 0 for a
// bounded one like sin(1/t), -1 for sin(1/t)/t; no order when it may outgrow
// every power of 1/t, like exp(1/t) sin(1/t). Only a factor that vanishes
// faster than the oscillation grows makes the product vanish.
//
// What is exponentially small or large may know its size (ExpSize below).
// An exponentially large value times an exponentially small one vanishes
// when the sizes say so; without them nothing is decided.
struct ExpSize;
using ExpRate = std::shared_ptr<const ExpSize>;

struct AsymSeries {
  enum class Kind : uint8_t { Terms, ExpSmall, ExpLarge, Oscillating };
  Kind kind = Kind::Terms;
  int sign = 1;                          // ExpLarge: +1 or -1
  std::map<Rational, SymExpr> terms;     // Terms: by increasing exponent
  std::optional<Rational> order;         // Terms: the remainder, none when exact; Oscillating: its size
  bool small_remainder = false;          // Terms without an order: an exponentially small term left out
  // The size of ExpSmall, ExpLarge, an Oscillating without an order and the
  // small remainder of Terms; none when unknown.
  ExpRate rate;
  // ExpLarge: the size bounds it from below too.
  bool rate_exact = false;

  static AsymSeries exactly_zero() { return AsymSeries{}; }
  static AsymSeries exp_small(ExpRate rate = nullptr) {
    AsymSeries s;
    s.kind = Kind::ExpSmall;
    s.rate = std::move(rate);
    return s;
  }
  static AsymSeries exp_large(int sign, ExpRate rate = nullptr, bool rate_exact = false) {
    AsymSeries s;
    s.kind = Kind::ExpLarge;
    s.sign = sign;
    s.rate = std::move(rate);
    s.rate_exact = s.rate != nullptr && rate_exact;
    return s;
  }
  // A bounded oscillation.
  static AsymSeries oscillating() { return oscillating_of_size(Rational(0)); }
  // An oscillation of the size O(t**size); none: beyond every power of 1/t,
  // with the rate of its size when known.
  static AsymSeries oscillating_of_size(std::optional<Rational> size, ExpRate rate = nullptr) {
    AsymSeries s;
    s.kind = Kind::Oscillating;
    s.order = std::move(size);
    if (!s.order) s.rate = std::move(rate);
    return s;
  }
  bool is_terms() const { return kind == Kind::Terms; }
  bool is_exactly_zero() const { return is_terms() && terms.empty() && !order && !small_remainder; }
  // Terms whose only content is an exponentially small remainder.
  bool is_small_remainder_only() const { return is_terms() && terms.empty() && !order && small_remainder; }
};

// The size of an exponentially small or large value: |s| <= C t**power
// exp(growth) for some C, growth being a Terms series of negative exponents
// known to an order of at most 0 (exp(-1/t) has the growth {-1: -1} and the
// power 0, exp(1/t**2)/t the growth {-2: 1} and the power -1). Where it
// bounds from below as well, |s| >= t**power exp(growth) / C.
struct ExpSize {
  AsymSeries growth;
  Rational power;
};

using SeriesResult = BasicResult<AsymSeries, NotModelled>;

// s = c0 * t**e0 * (1 + u), every exponent of u positive.
struct LeadingSplit {
  Rational e0;
  SymExpr c0;
  AsymSeries u;
};

// The exact series of the map, coefficients that are the number zero dropped.
AsymSeries series_from_terms(std::map<Rational, SymExpr> terms);
// {0: c}; exactly zero for the number 0.
AsymSeries constant_series(SymExpr c);
// The terms below the order whose coefficients are decidably nonzero (numbers
// by value, others by their double with no symbol values, kept above 1e-25);
// fails with "a coefficient is not a number" (NaN) or "a coefficient is not
// decidably zero or nonzero".
SeriesResult normalise_series(const AsymSeries& s);
// The sum of two Terms series, to the smaller order.
SeriesResult series_add(const AsymSeries& a, const AsymSeries& b);
// The sum of two expansions of any class; fails with "exponentially large
// terms of opposite sign" and the failures of series_add.
SeriesResult series_sum(const AsymSeries& a, const AsymSeries& b);
// The product of two Terms series with the kept order.
SeriesResult series_multiply(const AsymSeries& a, const AsymSeries& b);
// The product of two expansions of any class; fails with "exponentially
// large times exponentially small", "an exponentially large factor times a
// vanishing series" and the failures of series_multiply and coefficient_sign.
SeriesResult series_product(const AsymSeries& a, const AsymSeries& b);
// Every coefficient negated, the order kept.
AsymSeries series_negate(const AsymSeries& s);
// +1, 0 or -1; fails with "the sign of a coefficient is not decidable".
BasicResult<int, NotModelled> coefficient_sign(const SymExpr& c);
// The leading term and the relative remainder; fails with "a leading term
// that cancels beyond the kept order" for a series with no terms.
BasicResult<LeadingSplit, NotModelled> split_leading_term(const AsymSeries& s);
// The size of exp(p) for an exponent p whose leading exponent is negative:
// the growth of its terms of negative exponents, known to the smaller of its
// order and 0, and the power 0.
ExpRate exp_rate_of(const AsymSeries& p);
// The size raised to a rational q, positive or negative; none for none.
ExpRate scaled_rate(const ExpRate& r, const Rational& q);
// The size times t**e; none for none.
ExpRate rate_times_power(const ExpRate& r, const Rational& e);
// The Terms series s up to an exponentially small remainder of the size
// (none: unknown); s itself when it has an order, which covers it.
AsymSeries up_to_small(AsymSeries s, ExpRate rate);
// e with the named symbol replaced, rebuilt through the canonical
// constructors (which may collapse it). Never fails.
SymExpr sym_substitute(const SymExpr& e, std::string_view name, const SymExpr& replacement);

// ---- Functions of series ----

// The power series whose n-th coefficient a composition takes.
struct CoefficientGenerator {
  enum class Kind : uint8_t { Alternating, Exp, Log, Binomial, Listed };
  Kind kind = Kind::Alternating;
  Rational q;                                 // Binomial
  const std::vector<SymExpr>* list = nullptr;  // Listed, at least `bound` entries
  size_t bound = 0;                           // Listed
  // The n-th coefficient. Never fails.
  SymExpr coefficient(uint64_t n) const;
};

// The generators of the compositions: 1/(1 + u), exp(u), log(1 + u),
// (1 + u)**q, and a Taylor series given by its first `bound` coefficients
// (the list must hold at least that many and outlive the generator).
CoefficientGenerator alternating_coefficient();
CoefficientGenerator exp_coefficient();
CoefficientGenerator log_coefficient();
CoefficientGenerator binomial_coefficient(const Rational& q);
CoefficientGenerator listed_coefficient(const std::vector<SymExpr>& list, size_t bound);

// f(u) = sum of c_n u**n for a vanishing u, summed up to u**(L + 1) with L =
// ceil(8 / v) capped at 64, v the leading exponent of u; fails with "a
// composition with a term that does not vanish" and the failures of the
// arithmetic.
SeriesResult compose_power_series(const CoefficientGenerator& f, const AsymSeries& u);
// s**q for a rational q != 0.
SeriesResult series_rational_power(const AsymSeries& s, const Rational& q);
SeriesResult series_log(const AsymSeries& s);
SeriesResult series_exp(const AsymSeries& s);
// The function of a SymFunc kind applied to an expansion, growing,
// exponentially large and oscillating arguments included.
SeriesResult series_apply_function(SymFunc kind, const AsymSeries& s);
// f(a + u) for a vanishing u from 12 Taylor coefficients of f at a; fails with
// "a function evaluated where it is not analytic" when the value or one of
// the first 11 derivatives at a holds zoo or nan.
SeriesResult series_taylor_at(SymFunc kind, const SymExpr& a, const AsymSeries& u);
// 1/s; fails as split_leading_term.
SeriesResult series_reciprocal(const AsymSeries& s);
// The expansion of e when the variable is the given series.
SeriesResult asymptotic_series(const SymExpr& e, std::string_view variable, const AsymSeries& variable_series);

// ---- Limits ----

// The value of e at a finite point (a Number) when every subexpression is
// defined and continuous there from the side (+1 right, -1 left): domain
// conditions decided from doubles with error bounds and a wide margin, a root
// of a base that vanishes at the point only when the base is affine and
// positive on that side. The value is e with the point substituted; nothing
// when continuity is not established.
std::optional<SymExpr> value_by_continuity(const SymExpr& e, std::string_view variable, const SymExpr& point,
                                           int side);

// The limit read off the expansion of e with the variable replaced by the
// series; fails with the expansion's NotModelled or "the leading term cancels
// beyond the kept order".
BasicResult<LimitOutcome, NotModelled> limit_of_series(const SymExpr& e, std::string_view variable,
                                                       const AsymSeries& variable_series);
// The first order k <= 12 whose derivative of f at the point is not the
// number zero, with that derivative over k!; nothing when a value holds zoo
// or nan, when no such order exists or when the value is not a finite double
// of magnitude at least 1e-12.
std::optional<std::pair<int, SymExpr>> taylor_leading_term(const SymExpr& f, std::string_view variable,
                                                           const SymExpr& point);

}  // namespace vq
