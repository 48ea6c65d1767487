// Sums of typed functions' values and an integral of their product, worked
// out by Gauss-Legendre panels in the wide numbers.
#include "procedures/numerical/wide_integral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "base/compensated_sum.h"
#include "procedures/numerical/wide_function.h"
#include "procedures/toolkit.h"
#include "procedures/wide_number.h"
#include "py/builtins.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/pysym/eval.h"

namespace vq {

namespace {

using wide::Wide;
using wide::wide_of;
using wide::WideFunction;
using wide::width_of;
using wide::Work;

// The two rules of every panel: 40 nodes at the narrower width and 56 at the
// wider, 64 bits more.
constexpr int kNarrowNodes = 40;
constexpr int kWideNodes = 56;
constexpr mpfr_prec_t kFirstBits = 128;
constexpr mpfr_prec_t kExtraBits = 64;
// The widest narrower width: the cost model stops any integral of many
// panels long before it.
constexpr mpfr_prec_t kWidestBits = 4096;
// A first panel spans a phase of at most 64 radians of the fastest
// oscillation (about ten turns), where the 40-node rule is already some
// 1e-24 of the panel's size from the integral, and the 56-node rule far
// past it.
constexpr double kPhasePerPanel = 64.0;
// The most halvings from a first panel: an integrand whose rules still
// disagree on a panel 2**-300 of it wide (1/x next to its pole) does not
// converge there.
constexpr int kDeepestHalving = 300;
// The most first panels: past them the integral's work is priced whole
// before a node is taken.
constexpr size_t kMostFirstPanels = size_t{1} << 16;

// ---- Gauss-Legendre rules ----

// The positive nodes of the n-node rule on [-1, 1] (n even) and their
// weights, at a width.
struct GaussRule {
  std::vector<Wide> nodes, weights;
};

// P_n(x) and its derivative, by the three-term recurrence at x's width.
void legendre(int n, mpfr_srcptr x, mpfr_ptr p, mpfr_ptr dp, mpfr_ptr previous, mpfr_ptr next) {
  mpfr_set_ui(previous, 1, MPFR_RNDN);
  mpfr_set(p, x, MPFR_RNDN);
  for (int k = 2; k <= n; ++k) {
    // P_k = ((2k - 1) x P_(k-1) - (k - 1) P_(k-2)) / k
    mpfr_mul(next, x, p, MPFR_RNDN);
    mpfr_mul_ui(next, next, static_cast<unsigned long>(2 * k - 1), MPFR_RNDN);
    mpfr_mul_ui(previous, previous, static_cast<unsigned long>(k - 1), MPFR_RNDN);
    mpfr_sub(next, next, previous, MPFR_RNDN);
    mpfr_div_ui(next, next, static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_swap(previous, p);
    mpfr_swap(p, next);
  }
  // P_n' = n (x P_n - P_(n-1)) / (x^2 - 1)
  mpfr_mul(next, x, p, MPFR_RNDN);
  mpfr_sub(next, next, previous, MPFR_RNDN);
  mpfr_mul_ui(next, next, static_cast<unsigned long>(n), MPFR_RNDN);
  mpfr_sqr(dp, x, MPFR_RNDN);
  mpfr_sub_ui(dp, dp, 1, MPFR_RNDN);
  mpfr_div(dp, next, dp, MPFR_RNDN);
}

// A rule's nodes and weights in long double, made once a thread by
// Newton's method on P_n: each node within some units of the 64 bits' last
// place of the exact one (kRuleError), each weight within weight_errors of
// its size, which grows next to the ends, where a weight moves with its
// node by some 6/(1 - x^2) of it.
struct DoubleRule {
  std::vector<long double> nodes, weights;
  std::vector<double> weight_errors;
};
constexpr double kRuleError = 0x1p-59;
const DoubleRule& double_rule(int n) {
  thread_local std::map<int, DoubleRule> rules;
  DoubleRule& rule = rules[n];
  if (!rule.nodes.empty()) return rule;
  // P_n(x) and P_n'(x) by the three-term recurrence.
  const auto legendre_at = [n](long double x, long double& p, long double& dp) {
    long double previous = 1;
    p = x;
    for (int k = 2; k <= n; ++k) {
      const long double next = ((2 * k - 1) * x * p - (k - 1) * previous) / k;
      previous = p;
      p = next;
    }
    dp = n * (x * p - previous) / (x * x - 1);
  };
  for (int i = 1; i <= n / 2; ++i) {
    long double x = std::cos(std::numbers::pi * (i - 0.25) / (n + 0.5)), p = 0, dp = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      legendre_at(x, p, dp);
      const long double step = p / dp;
      x -= step;
      if (std::fabs(step) <= 0x1p-62L * std::fabs(x)) break;
    }
    legendre_at(x, p, dp);
    const double size = static_cast<double>(1 - x * x);
    rule.nodes.push_back(x);
    rule.weights.push_back(2 / ((1 - x * x) * dp * dp));
    rule.weight_errors.push_back(0x1p-56 + 8 * kRuleError / size);
  }
  return rule;
}

// The rule at a width, made once a thread: each node by Newton's method on
// P_n from its long double (double_rule), 32 bits wider than the rule, until
// a step's square falls below those bits (the error after a step is about
// its square times P_n''/2P_n', below 2**24 at these n), and its weight
// from P_n' carried to the last step's node by P_n'', from Legendre's
// equation (1 - x^2) P_n'' = 2 x P_n' - n (n + 1) P_n.
const GaussRule& gauss_rule(int n, mpfr_prec_t bits) {
  thread_local std::map<std::pair<int, mpfr_prec_t>, std::unique_ptr<GaussRule>> rules;
  std::unique_ptr<GaussRule>& slot = rules[{n, bits}];
  if (slot) return *slot;
  auto rule = std::make_unique<GaussRule>();
  const mpfr_prec_t work = bits + 32;
  Wide x(width_of(work)), p(width_of(work)), dp(width_of(work)), previous(width_of(work)), next(width_of(work)),
      step(width_of(work));
  const DoubleRule& seeds = double_rule(n);
  for (const long double seed : seeds.nodes) {
    mpfr_set_ld(x.raw(), seed, MPFR_RNDN);
    for (int iteration = 0; iteration < 64; ++iteration) {
      legendre(n, x.raw(), p.raw(), dp.raw(), previous.raw(), next.raw());
      mpfr_div(step.raw(), p.raw(), dp.raw(), MPFR_RNDN);
      mpfr_sub(x.raw(), x.raw(), step.raw(), MPFR_RNDN);
      if (mpfr_zero_p(step.raw()) || mpfr_get_exp(step.raw()) < -static_cast<mpfr_exp_t>(work + 32) / 2) break;
    }
    // P_n' at the new node: P_n' - step P_n'' at the last one, x + step,
    // where P_n = step P_n'.
    mpfr_add(previous.raw(), x.raw(), step.raw(), MPFR_RNDN);
    mpfr_mul(next.raw(), previous.raw(), dp.raw(), MPFR_RNDN);
    mpfr_mul_2ui(next.raw(), next.raw(), 1, MPFR_RNDN);
    mpfr_mul(p.raw(), step.raw(), dp.raw(), MPFR_RNDN);
    mpfr_mul_ui(p.raw(), p.raw(), static_cast<unsigned long>(n) * static_cast<unsigned long>(n + 1), MPFR_RNDN);
    mpfr_sub(next.raw(), next.raw(), p.raw(), MPFR_RNDN);
    mpfr_sqr(p.raw(), previous.raw(), MPFR_RNDN);
    mpfr_ui_sub(p.raw(), 1, p.raw(), MPFR_RNDN);
    mpfr_div(next.raw(), next.raw(), p.raw(), MPFR_RNDN);
    mpfr_mul(next.raw(), next.raw(), step.raw(), MPFR_RNDN);
    mpfr_sub(dp.raw(), dp.raw(), next.raw(), MPFR_RNDN);
    // w = 2 / ((1 - x^2) P_n'(x)^2)
    mpfr_sqr(next.raw(), x.raw(), MPFR_RNDN);
    mpfr_ui_sub(next.raw(), 1, next.raw(), MPFR_RNDN);
    mpfr_sqr(dp.raw(), dp.raw(), MPFR_RNDN);
    mpfr_mul(next.raw(), next.raw(), dp.raw(), MPFR_RNDN);
    mpfr_ui_div(next.raw(), 2, next.raw(), MPFR_RNDN);
    Wide node(width_of(bits)), weight(width_of(bits));
    mpfr_set(node.raw(), x.raw(), MPFR_RNDN);
    mpfr_set(weight.raw(), next.raw(), MPFR_RNDN);
    rule->nodes.push_back(std::move(node));
    rule->weights.push_back(std::move(weight));
  }
  slot = std::move(rule);
  return *slot;
}

// ---- Panels ----

// A panel of the interval, from lo to hi (lo above hi for an integral taken
// downwards), with its two sums at the widths in force.
struct Panel {
  Rational lo, hi;
  Wide narrow{width_of(kFirstBits)}, wider{width_of(kFirstBits)};
  // The 48-node sum of the integrand's size, and the two rules' gap.
  Wide size{width_of(64)}, gap{width_of(64)};
  // The gap of the panel it was halved from, or 0, and how many halvings
  // made it from a first panel.
  Wide parent_gap{width_of(64)};
  int depth = 0;
  bool evaluated = false;
};

// The first panels: the interval cut evenly into panels that each span a
// few turns of the fastest oscillation (at least two), at the landmarks
// inside it, about each of which panels of four times, sixteen times, ...
// its width follow each other outwards, and next to both ends for the fastest growth,
// so that a peak narrow beside the interval lies across the nodes of small
// panels.
double even_panel_count(const WideIntegral& in) {
  const double length = std::fabs((in.to - in.from).to_double());
  double count = 2.0;
  if (in.rate > 0 && std::isfinite(in.rate)) count = std::max(count, std::ceil(length * in.rate / kPhasePerPanel));
  return count;
}

// The graded cuts next to each end for the factors' growth: 1/k, 16/k,
// 256/k, ... from the end, short of the interval's middle.
std::vector<double> growth_reaches(const WideIntegral& in) {
  std::vector<double> reaches;
  const double half = std::fabs((in.to - in.from).to_double()) / 2;
  if (!(in.growth > 0) || !std::isfinite(in.growth)) return reaches;
  for (double reach = 1 / in.growth; reach < half && std::isfinite(reach); reach *= 16) reaches.push_back(reach);
  return reaches;
}

// How many panels the first cuts make, about.
double first_panel_count(const WideIntegral& in) {
  double count = even_panel_count(in) + 2.0 * static_cast<double>(growth_reaches(in).size());
  for (const WideLandmark& l : in.landmarks) {
    count += 1;
    if (l.width > 0 && std::isfinite(l.width))
      count += std::max(0.0, std::log2(std::fabs((in.to - in.from).to_double()) / l.width) + 2);
  }
  return count;
}

std::vector<Panel> first_panels(const WideIntegral& in) {
  const Rational span = in.to - in.from;
  const double length = std::fabs(span.to_double());
  const auto n = static_cast<int64_t>(std::min(even_panel_count(in), static_cast<double>(kMostFirstPanels)));
  const int direction = span.sign();
  std::vector<Rational> cuts;
  cuts.reserve(static_cast<size_t>(n) + 1);
  for (int64_t k = 0; k <= n; ++k) cuts.push_back(in.from + span * Rational(k) / Rational(n));
  const double lowest = std::min(in.from.to_double(), in.to.to_double());
  const double highest = std::max(in.from.to_double(), in.to.to_double());
  const double step = length / static_cast<double>(n);
  const auto inside = [&](double x) { return std::isfinite(x) && lowest < x && x < highest; };
  for (const WideLandmark& l : in.landmarks) {
    if (!inside(l.at)) continue;
    cuts.push_back(Rational::from_double(l.at));
    if (!(l.width > 0) || !std::isfinite(l.width)) continue;
    for (double reach = l.width / 4; reach < step; reach *= 4) {
      for (const double x : {l.at - reach, l.at + reach})
        if (inside(x)) cuts.push_back(Rational::from_double(x));
    }
  }
  for (const double reach : growth_reaches(in)) {
    const Rational step_in = Rational::from_double(reach) * Rational(direction);
    cuts.push_back(in.from + step_in);
    cuts.push_back(in.to - step_in);
  }
  std::sort(cuts.begin(), cuts.end(), [&](const Rational& a, const Rational& b) {
    return direction > 0 ? a < b : b < a;
  });
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<Panel> panels(cuts.size() - 1);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    panels[i].lo = cuts[i];
    panels[i].hi = cuts[i + 1];
  }
  return panels;
}

// Where a function had no value: which one and its argument.
struct Failure {
  int which = 0;
  double argument = 0.0;
};

// The integrand at one pair of widths: the factors' functions made at each.
class Integrand {
 public:
  Integrand(const WideIntegral& in, mpfr_prec_t bits) : in_(in), bits_(bits) {
    for (const WideFactor& f : in.factors) {
      functions_.push_back(std::make_unique<WideFunction>(*f.program, static_cast<uint64_t>(bits)));
      arguments_.emplace_back(width_of(bits));
      bases_.emplace_back(width_of(bits));
    }
  }

  // The n-node sum over the panel into `sum` (and of the integrand's size
  // into `size`, where given); false with the failure where a function has
  // no value at a node.
  bool panel_sum(const Panel& panel, int n, Wide& sum, Wide* size, Work& work, Failure& failure) {
    const GaussRule& rule = gauss_rule(n, bits_);
    const Rational centre = (panel.lo + panel.hi) / Rational(2);
    const Rational half = (panel.hi - panel.lo) / Rational(2);
    for (size_t k = 0; k < in_.factors.size(); ++k) {
      const WideFactor& f = in_.factors[k];
      mpfr_set_q(bases_[k].raw(), (f.reflected ? f.shift - centre : f.shift + centre).raw(), MPFR_RNDN);
    }
    const Wide h = wide_of(half, bits_);
    Wide total(width_of(bits_)), magnitude(width_of(bits_)), offset(width_of(bits_)), value(width_of(bits_)),
        term(width_of(bits_));
    mpfr_set_zero(total.raw(), 1);
    mpfr_set_zero(magnitude.raw(), 1);
    for (size_t i = 0; i < rule.nodes.size(); ++i) {
      mpfr_mul(offset.raw(), h.raw(), rule.nodes[i].raw(), MPFR_RNDN);
      for (const int side : {-1, 1}) {
        if (!value_at(offset, side, value, work, failure)) return false;
        work.operations += 4;
        mpfr_mul(term.raw(), value.raw(), rule.weights[i].raw(), MPFR_RNDN);
        mpfr_add(total.raw(), total.raw(), term.raw(), MPFR_RNDN);
        if (size != nullptr) {
          mpfr_abs(term.raw(), term.raw(), MPFR_RNDN);
          mpfr_add(magnitude.raw(), magnitude.raw(), term.raw(), MPFR_RNDN);
        }
      }
    }
    if (sum.bits() != bits_) mpfr_set_prec(sum.raw(), bits_);
    mpfr_mul(sum.raw(), total.raw(), h.raw(), MPFR_RNDN);
    if (size != nullptr) {
      mpfr_mul(magnitude.raw(), magnitude.raw(), h.raw(), MPFR_RNDN);
      mpfr_abs(size->raw(), magnitude.raw(), MPFR_RNDU);
    }
    return true;
  }

 private:
  // The product of the factors at the centre's side + offset (side -1 or 1).
  bool value_at(const Wide& offset, int side, Wide& value, Work& work, Failure& failure) {
    mpfr_set_ui(value.raw(), 1, MPFR_RNDN);
    for (size_t k = 0; k < functions_.size(); ++k) {
      Wide& argument = arguments_[k];
      const bool down = (side < 0) != in_.factors[k].reflected;
      if (down)
        mpfr_sub(argument.raw(), bases_[k].raw(), offset.raw(), MPFR_RNDN);
      else
        mpfr_add(argument.raw(), bases_[k].raw(), offset.raw(), MPFR_RNDN);
      const Wide* args[] = {&argument};
      if (!functions_[k]->value(args, out_, work)) {
        failure = {static_cast<int>(k), mpfr_get_d(argument.raw(), MPFR_RNDN)};
        return false;
      }
      mpfr_mul(value.raw(), value.raw(), out_.raw(), MPFR_RNDN);
    }
    return mpfr_number_p(value.raw()) != 0;
  }

  const WideIntegral& in_;
  mpfr_prec_t bits_;
  std::vector<std::unique_ptr<WideFunction>> functions_;
  std::vector<Wide> arguments_, bases_;
  Wide out_{width_of(kFirstBits)};
};

// The weighted sum of the points at a width into `sum`, and the sum of the
// terms' sizes into `size`; false with the failure where a function has no
// value at its point.
bool points_sum(std::span<const WidePoint> points, mpfr_prec_t bits, Wide& sum, Wide& size, Work& work,
                Failure& failure) {
  mpfr_set_prec(sum.raw(), bits);
  mpfr_set_zero(sum.raw(), 1);
  mpfr_set_zero(size.raw(), 1);
  Wide value(width_of(bits)), weight(width_of(bits));
  for (size_t j = 0; j < points.size(); ++j) {
    // The arguments, and the function's numbers, to the width's bits below
    // the arguments' unit as well as below their leading bit: a foot at
    // 1.5e296 + 0.05 keeps its 0.05, and cos(0.3 x) there the digits of 0.3
    // its product needs, where the cosines of feet rounded alike at both
    // widths would cancel alike.
    long above = 0;
    for (const Rational& q : points[j].at) {
      Wide rough(width_of(64));
      mpfr_set_q(rough.raw(), q.raw(), MPFR_RNDN);
      if (mpfr_regular_p(rough.raw())) above = std::max(above, static_cast<long>(mpfr_get_exp(rough.raw())));
    }
    const mpfr_prec_t point_bits = bits + static_cast<mpfr_prec_t>(above);
    WideFunction f(*points[j].program, static_cast<uint64_t>(point_bits));
    std::vector<Wide> at;
    std::vector<const Wide*> args;
    for (const Rational& q : points[j].at) at.push_back(wide_of(q, point_bits));
    for (const Wide& a : at) args.push_back(&a);
    if (!f.value(args, value, work) || !mpfr_number_p(value.raw())) {
      failure = {-1 - static_cast<int>(j), at.empty() ? 0.0 : mpfr_get_d(at[0].raw(), MPFR_RNDN)};
      return false;
    }
    mpfr_set_q(weight.raw(), points[j].weight.raw(), MPFR_RNDN);
    mpfr_mul(value.raw(), value.raw(), weight.raw(), MPFR_RNDN);
    mpfr_add(sum.raw(), sum.raw(), value.raw(), MPFR_RNDN);
    mpfr_abs(value.raw(), value.raw(), MPFR_RNDU);
    mpfr_add(size.raw(), size.raw(), value.raw(), MPFR_RNDU);
  }
  return true;
}

// The least error a sum can be settled within: 2**-8 of a unit of its
// twelfth significant digit, and never below a quarter of the smallest
// double's spacing, where the nearest double is all there is to show.
Wide target_error(const Wide& value) {
  Wide target(width_of(64));
  mpfr_set_ui_2exp(target.raw(), 1, -1077, MPFR_RNDN);
  if (mpfr_zero_p(value.raw()) || !mpfr_number_p(value.raw())) return target;
  Wide digits(width_of(64));
  mpfr_abs(digits.raw(), value.raw(), MPFR_RNDN);
  mpfr_log10(digits.raw(), digits.raw(), MPFR_RNDD);
  mpfr_floor(digits.raw(), digits.raw());
  mpfr_sub_ui(digits.raw(), digits.raw(), 11, MPFR_RNDN);
  Wide unit(width_of(64));
  mpfr_exp10(unit.raw(), digits.raw(), MPFR_RNDD);
  mpfr_div_2ui(unit.raw(), unit.raw(), 8, MPFR_RNDD);
  if (mpfr_cmp(unit.raw(), target.raw()) > 0) return unit;
  return target;
}

// Whether a panel's gap is the rounding of the width: its two rules agree
// within 2**-(narrow - 24) of its size, or halving it did not take the gap
// down while it lies within 2**-(narrow/2) of its size (an integrand whose
// arguments the width keeps only so far, cos(k x) at x = 1e15); a gap beyond
// those is the rules' own, which halving the panel takes down.
bool rounding_gap(const Panel& p, mpfr_prec_t narrow) {
  Wide bound(width_of(64));
  mpfr_mul_2si(bound.raw(), p.size.raw(), -static_cast<long>(narrow - 24), MPFR_RNDN);
  if (mpfr_cmp(p.gap.raw(), bound.raw()) <= 0) return true;
  if (mpfr_zero_p(p.parent_gap.raw())) return false;
  mpfr_div_2ui(bound.raw(), p.parent_gap.raw(), 3, MPFR_RNDN);
  if (mpfr_cmp(p.gap.raw(), bound.raw()) < 0) return false;
  mpfr_mul_2si(bound.raw(), p.size.raw(), -static_cast<long>(narrow / 2), MPFR_RNDN);
  return mpfr_cmp(p.gap.raw(), bound.raw()) <= 0;
}

// What one panel costs at the first widths and `far` bits more, by the
// cost model: each factor at every node of both rules, its library
// functions and other operations as its program counts them.
double first_panel_cost(const WideIntegral& in, mpfr_prec_t far) {
  double cost = 0.0;
  for (const WideFactor& f : in.factors) {
    uint64_t functions = 0, operations = 4;
    for (const TrackedProgram::Step& s : f.program->steps) {
      if (wide::counts_as_function(s))
        ++functions;
      else if (wide::counts_as_operation(s))
        ++operations;
    }
    cost += kNarrowNodes * wide::work_cost(functions, operations, kFirstBits + far) +
            kWideNodes * wide::work_cost(functions, operations, kFirstBits + kExtraBits + far);
  }
  return cost;
}

// The bits the integrand's arguments need beyond the width: for an
// oscillation known over a span far from 0, as many as its arguments lie
// beyond 2**64, for its numbers too (cos(0.3 x) at x = 1e40 needs the digits
// of 0.3 its product keeps, where the narrower and the wider width would
// disagree on every node and the panels be halved in vain); none otherwise,
// where a far node's rounding moves its value by no more than its own.
mpfr_prec_t far_bits(const WideIntegral& integral) {
  if (!(integral.rate > 0)) return 0;
  Rational largest = std::max(integral.from.abs(), integral.to.abs());
  Rational shift(0);
  for (const WideFactor& f : integral.factors) shift = std::max(shift, f.shift.abs());
  Wide size(width_of(64));
  mpfr_set_q(size.raw(), (largest + shift).raw(), MPFR_RNDU);
  if (!mpfr_regular_p(size.raw())) return 0;
  return static_cast<mpfr_prec_t>(std::max(0L, static_cast<long>(mpfr_get_exp(size.raw())) - 64));
}

bool integrates(const WideIntegral& integral) {
  return !integral.factors.empty() && !integral.weight.is_zero() && integral.from != integral.to;
}

// settled_wide_sum's sum, with the work it took in `spent`; where a point's
// function has no value, that failure, with `points_failed` set.
WideSum sum_at_widths(std::span<const WidePoint> points, const WideIntegral& integral, double most_work,
                      double& spent, bool& points_failed) {
  MpConstsBorrow borrow;
  const bool integrates = vq::integrates(integral);
  const mpfr_prec_t far = integrates ? far_bits(integral) : 0;
  // An integral whose first panels alone would take more than the work
  // allowed is refused before they are cut.
  if (integrates && first_panel_count(integral) * first_panel_cost(integral, far) > most_work) {
    return {WideSumOutcome::OverWork};
  }
  std::vector<Panel> panels = integrates ? first_panels(integral) : std::vector<Panel>{};
  for (mpfr_prec_t narrow = kFirstBits; narrow <= kWidestBits;) {
    const mpfr_prec_t wider = narrow + kExtraBits;
    std::optional<Integrand> narrow_integrand, wider_integrand;
    if (integrates) {
      narrow_integrand.emplace(integral, narrow + far);
      wider_integrand.emplace(integral, wider + far);
    }
    Wide weight = wide_of(integral.weight, wider);
    // The points at both widths.
    Wide points_narrow(width_of(narrow)), points_wider(width_of(wider)), points_size(width_of(64)),
        scratch_size(width_of(64));
    bool points_done = false;
    // The cost of one panel at these widths, once a panel has shown it.
    std::optional<double> panel_cost;
    // The gap and target of the last sums at these widths.
    Wide last_gap(width_of(64)), last_target(width_of(64));
    for (;;) {
      // The panels not yet worked out at these widths, priced before they
      // are taken.
      size_t todo = 0;
      for (const Panel& p : panels) todo += p.evaluated ? 0 : 1;
      for (Panel& p : panels) {
        if (p.evaluated) continue;
        if (panel_cost && spent + *panel_cost * static_cast<double>(todo) > most_work) {
          return {WideSumOutcome::OverWork};
        }
        Work narrow_work, wider_work;
        Failure failure;
        if (!narrow_integrand->panel_sum(p, kNarrowNodes, p.narrow, nullptr, narrow_work, failure) ||
            !wider_integrand->panel_sum(p, kWideNodes, p.wider, &p.size, wider_work, failure)) {
          return {WideSumOutcome::Undefined, 0.0, failure.which, failure.argument};
        }
        mpfr_sub(p.gap.raw(), p.narrow.raw(), p.wider.raw(), MPFR_RNDU);
        mpfr_abs(p.gap.raw(), p.gap.raw(), MPFR_RNDU);
        p.evaluated = true;
        const double cost =
            wide::work_cost(narrow_work.functions, narrow_work.operations, static_cast<uint64_t>(narrow + far)) +
            wide::work_cost(wider_work.functions, wider_work.operations, static_cast<uint64_t>(wider + far));
        spent += cost;
        panel_cost = std::max(panel_cost.value_or(0.0), cost);
        --todo;
        if (spent > most_work) return {WideSumOutcome::OverWork};
      }
      if (!points_done) {
        Work work;
        Failure failure;
        if (!points_sum(points, narrow, points_narrow, scratch_size, work, failure) ||
            !points_sum(points, wider, points_wider, points_size, work, failure)) {
          points_failed = true;
          return {WideSumOutcome::Undefined, 0.0, failure.which, failure.argument};
        }
        spent += wide::work_cost(work.functions, work.operations, static_cast<uint64_t>(wider));
        points_done = true;
      }
      // Both sums of the whole, at the wider width, and the sizes of their
      // terms.
      Wide narrow_total(width_of(wider)), wider_total(width_of(wider)), size(width_of(64));
      mpfr_set_zero(narrow_total.raw(), 1);
      mpfr_set_zero(wider_total.raw(), 1);
      mpfr_set_zero(size.raw(), 1);
      for (const Panel& p : panels) {
        mpfr_add(narrow_total.raw(), narrow_total.raw(), p.narrow.raw(), MPFR_RNDN);
        mpfr_add(wider_total.raw(), wider_total.raw(), p.wider.raw(), MPFR_RNDN);
        mpfr_add(size.raw(), size.raw(), p.size.raw(), MPFR_RNDU);
      }
      Wide weight_size(width_of(64));
      mpfr_abs(weight_size.raw(), weight.raw(), MPFR_RNDU);
      mpfr_mul(size.raw(), size.raw(), weight_size.raw(), MPFR_RNDU);
      mpfr_mul(narrow_total.raw(), narrow_total.raw(), weight.raw(), MPFR_RNDN);
      mpfr_mul(wider_total.raw(), wider_total.raw(), weight.raw(), MPFR_RNDN);
      mpfr_add(narrow_total.raw(), narrow_total.raw(), points_narrow.raw(), MPFR_RNDN);
      mpfr_add(wider_total.raw(), wider_total.raw(), points_wider.raw(), MPFR_RNDN);
      mpfr_add(size.raw(), size.raw(), points_size.raw(), MPFR_RNDU);
      if (!mpfr_number_p(wider_total.raw()) || !mpfr_number_p(narrow_total.raw())) {
        return {WideSumOutcome::NotConverged};
      }
      // The narrower sum's error. The panels whose rules disagree beyond the
      // width's rounding count each with its own gap: their errors are the
      // rules', which do not cancel between panels (a pole between two
      // panels gives gaps of either sign whose sum is 0). The rest, and the
      // points, count by how far the narrower width moved their sum from the
      // wider. No error is below the narrower width's rounding of the terms'
      // sizes.
      std::vector<size_t> ruled;
      Wide ruled_total(width_of(64)), gap(width_of(wider)), rest(width_of(wider));
      mpfr_set_zero(ruled_total.raw(), 1);
      mpfr_sub(gap.raw(), points_narrow.raw(), points_wider.raw(), MPFR_RNDN);
      for (size_t k = 0; k < panels.size(); ++k) {
        const Panel& p = panels[k];
        if (rounding_gap(p, narrow)) {
          mpfr_sub(rest.raw(), p.narrow.raw(), p.wider.raw(), MPFR_RNDN);
          mpfr_mul(rest.raw(), rest.raw(), weight.raw(), MPFR_RNDN);
          mpfr_add(gap.raw(), gap.raw(), rest.raw(), MPFR_RNDN);
          continue;
        }
        ruled.push_back(k);
        mpfr_add(ruled_total.raw(), ruled_total.raw(), p.gap.raw(), MPFR_RNDU);
      }
      mpfr_mul(ruled_total.raw(), ruled_total.raw(), weight_size.raw(), MPFR_RNDU);
      mpfr_abs(gap.raw(), gap.raw(), MPFR_RNDU);
      Wide error(width_of(64));
      mpfr_add(error.raw(), gap.raw(), ruled_total.raw(), MPFR_RNDU);
      Wide floor(width_of(64));
      mpfr_mul_2si(floor.raw(), size.raw(), -static_cast<long>(narrow - 8), MPFR_RNDU);
      if (mpfr_cmp(error.raw(), floor.raw()) < 0) mpfr_set(error.raw(), floor.raw(), MPFR_RNDU);
      const Wide target = target_error(wider_total);
      mpfr_set(last_gap.raw(), error.raw(), MPFR_RNDU);
      mpfr_set(last_target.raw(), target.raw(), MPFR_RNDN);
      if (mpfr_cmp(error.raw(), target.raw()) <= 0) {
        return {WideSumOutcome::Settled, mpfr_get_d(wider_total.raw(), MPFR_RNDN)};
      }
      // A sum beyond the doubles by far more than its error is beyond them
      // however its digits settle.
      Wide beyond(width_of(64));
      mpfr_abs(beyond.raw(), wider_total.raw(), MPFR_RNDD);
      mpfr_sub(beyond.raw(), beyond.raw(), error.raw(), MPFR_RNDD);
      if (mpfr_regular_p(beyond.raw()) && mpfr_sgn(beyond.raw()) > 0 && mpfr_get_exp(beyond.raw()) > 1025) {
        return {WideSumOutcome::Settled, mpfr_get_d(wider_total.raw(), MPFR_RNDN)};
      }
      // A sum that lies below half the smallest double with its error is 0.
      Wide reach(width_of(64)), half_smallest(width_of(64));
      mpfr_abs(reach.raw(), wider_total.raw(), MPFR_RNDU);
      mpfr_add(reach.raw(), reach.raw(), error.raw(), MPFR_RNDU);
      mpfr_set_ui_2exp(half_smallest.raw(), 1, -1075, MPFR_RNDN);
      if (mpfr_cmp(reach.raw(), half_smallest.raw()) < 0) return {WideSumOutcome::Settled, 0.0};
      // Where the rules' gaps are a small part of the error, the width's
      // rounding is the rest of it: wider.
      Wide quarter(width_of(64));
      mpfr_div_2ui(quarter.raw(), target.raw(), 2, MPFR_RNDN);
      if (ruled.empty() || mpfr_cmp(ruled_total.raw(), quarter.raw()) <= 0) break;
      mpfr_div(ruled_total.raw(), ruled_total.raw(), weight_size.raw(), MPFR_RNDU);
      // Halve the panels of the largest gaps that together hold half of
      // the gaps of all such panels.
      std::sort(ruled.begin(), ruled.end(),
                [&](size_t a, size_t b) { return mpfr_cmp(panels[a].gap.raw(), panels[b].gap.raw()) > 0; });
      Wide taken(width_of(64));
      mpfr_set_zero(taken.raw(), 1);
      mpfr_div_2ui(ruled_total.raw(), ruled_total.raw(), 1, MPFR_RNDN);
      std::vector<Panel> halves;
      std::vector<bool> halved(panels.size(), false);
      for (const size_t k : ruled) {
        if (mpfr_cmp(taken.raw(), ruled_total.raw()) >= 0) break;
        const Panel& p = panels[k];
        const Rational middle = (p.lo + p.hi) / Rational(2);
        // A panel whose halves' nodes the width would hardly tell from its
        // ends cannot be halved to any purpose: the integral does not
        // converge there (a pole at the end, where a node would round onto
        // it).
        const Rational reach_q = (p.hi - p.lo).abs();
        const Rational end = std::max(p.lo.abs(), p.hi.abs());
        if (!end.is_zero() && reach_q.to_double() <= std::ldexp(end.to_double(), -static_cast<int>(narrow - 32))) {
          return {WideSumOutcome::NotConverged};
        }
        if (p.depth >= kDeepestHalving || reach_q.to_double() == 0.0 || !std::isfinite(reach_q.to_double()))
          return {WideSumOutcome::NotConverged};
        for (const auto& [lo, hi] : {std::pair{p.lo, middle}, std::pair{middle, p.hi}}) {
          Panel half;
          half.lo = lo;
          half.hi = hi;
          mpfr_set(half.parent_gap.raw(), p.gap.raw(), MPFR_RNDU);
          half.depth = p.depth + 1;
          halves.push_back(std::move(half));
        }
        halved[k] = true;
        mpfr_add(taken.raw(), taken.raw(), p.gap.raw(), MPFR_RNDU);
      }
      // The halves take their panel's place, in order.
      std::vector<Panel> next;
      next.reserve(panels.size() + halves.size() / 2);
      size_t h = 0;
      for (size_t k = 0; k < panels.size(); ++k) {
        if (!halved[k]) {
          next.push_back(std::move(panels[k]));
          continue;
        }
        next.push_back(std::move(halves[h++]));
        next.push_back(std::move(halves[h++]));
      }
      panels = std::move(next);
    }
    // Wider: twice the width, or where the gap lies further above the
    // target, as many bits more as it does and 16 besides (a sum of 0 needs
    // its gap below the smallest double), a whole number of 64 bits; every
    // panel again at the new widths.
    const long above = static_cast<long>(mpfr_get_exp(last_gap.raw())) - static_cast<long>(mpfr_get_exp(last_target.raw()));
    const long needed = (static_cast<long>(narrow) + std::max(above, 0L) + 16 + 63) / 64 * 64;
    narrow = std::max<mpfr_prec_t>(2 * narrow, static_cast<mpfr_prec_t>(needed));
    for (Panel& p : panels) {
      p.evaluated = false;
      mpfr_set_zero(p.parent_gap.raw(), 1);
    }
  }
  return {WideSumOutcome::LostToRounding};
}

// ---- The sum in doubles ----

// A double with the known first-order part of its distance from the number
// it stands for (signed) and a bound on the rest (step_rounding.h). The
// argument of a node carries a derivative along itself, so that a function
// carries the argument's known distance on by its own derivative.
using Bound = Tracked<1>;
constexpr std::array<double, 1> kNoReach{};

// A rational as a Bound: its nearest double and the distance from it, whose
// own rounding (half a unit, or a whole smallest double where the distance
// lies among the subnormals or below them) is the bound; nothing beyond
// the doubles. A double that is q exactly has no distance and no bound.
std::optional<Bound> bound_of(const Rational& q) {
  const double v = q.to_double();
  if (!std::isfinite(v)) return std::nullopt;
  const Rational rest = q - Rational::from_double(v);
  Bound b = tracked_number<1>(v, rest.to_double());
  if (!rest.is_zero()) b.b = kHalfUnit * std::fabs(b.c) + kSmallest;
  return b;
}

// A sum of products w x in doubles, with the known first-order part of its
// distance from the exact sum of the exact products (each product's own
// rounding, found exactly where it can be, and w's and x's known distances)
// and a bound on the rest (x's bound, the roundings not found exactly, and
// the compensated sums' own).
struct KnownSum {
  CompensatedSum value, known;
  double bound = 0.0, size = 0.0, known_size = 0.0;
  // w x, with w standing for w + w_known within w_bound.
  void add(double w, double w_known, double w_bound, const Bound& x) {
    Bound weight = tracked_number<1>(w, w_known);
    weight.b = w_bound;
    const Bound p = tracked_mul_known(weight, x, kNoReach);
    value.add(p.v);
    known.add(p.c);
    bound += p.b;
    size += std::fabs(p.v);
    known_size += std::fabs(p.c);
  }
  double total() const { return value.total(); }
  double known_total() const { return known.total(); }
  // Whether every product was exactly 0, with nothing known or bounded.
  bool exact_zero() const { return size == 0 && known_size == 0 && bound == 0; }
  // A compensated sum errs by half a unit of its total and some 2**-100 of
  // its terms' sizes for each of up to 2**16 terms; a sum of exact zeros not
  // at all.
  double bound_total() const {
    if (exact_zero()) return 0.0;
    return bound + kHalfUnit * (std::fabs(total()) + std::fabs(known_total())) + 0x1p-84 * (size + known_size) +
           2 * kSmallest;
  }
  // The sum as a Bound.
  Bound as_bound() const {
    Bound b = tracked_number<1>(total(), known_total());
    b.b = bound_total();
    return b;
  }
};

// A panel's sum by one rule in doubles: its value, the known part of its
// distance from the exact rule's sum on the exact panel, and a bound on the
// rest.
struct PanelSum {
  double value = 0.0, known = 0.0, bound = 0.0;
};

// The integrand in doubles: the factors' programs with their kept parts.
class DoubleIntegrand {
 public:
  explicit DoubleIntegrand(const WideIntegral& in) : in_(in) {
    for (const WideFactor& f : in.factors) memos_.emplace_back(*f.program);
  }

  // The shifts of the factors as Bounds; false beyond the doubles.
  bool ready() {
    for (const WideFactor& f : in_.factors) {
      const std::optional<Bound> shift = bound_of(f.shift);
      if (!shift) return false;
      shifts_.push_back(*shift);
    }
    return true;
  }

  // The n-node sum over the panel of the exact centre and half width;
  // nothing where a factor has no finite value at a node or its value is
  // not known to first order there.
  std::optional<PanelSum> panel_sum(const Rational& centre_q, const Rational& half_q, int n) {
    const DoubleRule& rule = double_rule(n);
    const std::optional<Bound> centre_bound = bound_of(centre_q), half_bound = bound_of(half_q);
    if (!centre_bound || !half_bound) return std::nullopt;
    const long double centre = centre_bound->v, half = half_bound->v;
    // What centre and half lie from the exact ones.
    const long double centre_known = centre_bound->c, half_known = half_bound->c;
    // A node formed in long double lies within a few units of its last
    // place of the exact one, with the rule's node's own error.
    const double reach = kRuleError * static_cast<double>(std::fabs(centre) + std::fabs(half)) + centre_bound->b +
                         half_bound->b + kSmallest;
    KnownSum sum;
    for (size_t i = 0; i < rule.nodes.size(); ++i) {
      for (const int side : {-1, 1}) {
        // The node in long double, its double and the rest.
        const long double exact = (centre + centre_known) + side * (half + half_known) * rule.nodes[i];
        Bound node = tracked_state<1>(static_cast<double>(exact), 0);
        node.c = static_cast<double>(exact - node.v);
        node.b = reach;
        std::optional<Bound> product;
        for (size_t k = 0; k < in_.factors.size(); ++k) {
          const WideFactor& f = in_.factors[k];
          const Bound argument = f.reflected         ? tracked_sub(shifts_[k], node)
                                 : f.shift.is_zero() ? node
                                                     : tracked_add_known(shifts_[k], node);
          Bound v;
          TrackedNotes notes;
          const Bound args[] = {argument};
          if (!tracked_value_known<1>(*f.program, args, kNoReach, memos_[k], notes, v) || notes.unreliable)
            return std::nullopt;
          product = product ? tracked_mul_known(*product, v, kNoReach) : v;
        }
        if (!product || !std::isfinite(product->v)) return std::nullopt;
        const double w = static_cast<double>(rule.weights[i]);
        const double w_known = static_cast<double>(rule.weights[i] - w);
        sum.add(w, w_known, rule.weight_errors[i] * std::fabs(w), *product);
      }
    }
    // half times the sum.
    KnownSum scaled;
    scaled.add(half_bound->v, half_bound->c, half_bound->b, sum.as_bound());
    PanelSum out{scaled.total(), scaled.known_total(), scaled.bound_total()};
    if (!std::isfinite(out.value) || !std::isfinite(out.known) || !std::isfinite(out.bound)) return std::nullopt;
    return out;
  }

 private:
  const WideIntegral& in_;
  std::vector<TrackedMemo> memos_;
  std::vector<Bound> shifts_;
};

// The most work an integral's first panels may take for the doubles to try
// them, a part of what the wide sum may take: an integral whose first
// panels come near that is left to the wide sum, which prices its work as
// it goes.
constexpr double kMostWorkInDoubles = kMostIntegralWork / 16;
// The most panels the doubles halve the first ones into, and the most
// rounds of halving.
constexpr size_t kMostPanelsInDoubles = 256;
constexpr int kMostHalvingsInDoubles = 12;

// The wide sum's own allowance beside the digits it shows (target_error):
// 2**-8 of a unit of the twelfth significant digit of a nonzero value.
double wide_allowance(double value) {
  return std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 11) * 0x1p-8;
}

// A panel of the sum in doubles and its two rules' sums.
struct DoublePanel {
  DoublePanel(Rational from, Rational to) : lo(std::move(from)), hi(std::move(to)) {}
  Rational lo, hi;
  std::optional<PanelSum> narrow, wider;
  // How far the exact rules' sums may lie apart.
  double gap = 0.0;
};

// The value that `total` (the points, and the integral as a Bound with the
// rules' gap in its bound) shows where its digits are settled: the value
// and every number within twice its bound and the wide sum's allowance show
// the same twelve digits. 0 for a sum of exact zeros; nothing otherwise.
std::optional<double> settled_value(const KnownSum& total) {
  if (total.exact_zero()) return 0.0;
  const double value = total.total() + total.known_total();
  if (!std::isfinite(value) || value == 0.0) return std::nullopt;
  if (!settled_double(value, total.bound_total(), wide_allowance(value))) return std::nullopt;
  return value;
}

}  // namespace

WideSum settled_wide_sum(std::span<const WidePoint> points, const WideIntegral& integral, double most_work) {
  double spent = 0.0;
  bool points_failed = false;
  const WideSum sum = sum_at_widths(points, integral, most_work, spent, points_failed);
  if (!points_failed || !integrates(integral)) return sum;
  // A function without a value at a point is the answer's failure only
  // where the integral has none of its own, which comes first.
  bool unused = false;
  const WideSum alone = sum_at_widths({}, integral, most_work - spent, spent, unused);
  return alone.outcome == WideSumOutcome::Settled ? sum : alone;
}

std::optional<double> sum_in_doubles(std::span<const WidePoint> points, const WideIntegral& integral,
                                    double most_work) {
  const bool integrates = vq::integrates(integral);
  // An integral far from 0 (far_bits) leaves its nodes too few digits for
  // its oscillation, and one of many first panels costs more in doubles
  // than its wide sum's other cases save: both are the wide sum's.
  if (integrates && (far_bits(integral) > 0 || first_panel_count(integral) * first_panel_cost(integral, 0) >
                                                   std::min(most_work, kMostWorkInDoubles)))
    return std::nullopt;
  KnownSum at_points;
  for (const WidePoint& point : points) {
    // The arguments with a derivative along themselves, as a node's.
    std::vector<Bound> args;
    for (const Rational& q : point.at) {
      std::optional<Bound> a = bound_of(q);
      if (!a) return std::nullopt;
      a->g[0] = 1.0;
      args.push_back(*a);
    }
    const std::optional<Bound> weight = bound_of(point.weight);
    TrackedMemo memo(*point.program);
    TrackedNotes notes;
    Bound v;
    if (!weight || !tracked_value_known<1>(*point.program, args, kNoReach, memo, notes, v) || notes.unreliable)
      return std::nullopt;
    at_points.add(weight->v, weight->c, weight->b, v);
  }
  if (!integrates) return settled_value(at_points);
  DoubleIntegrand integrand(integral);
  const std::optional<Bound> weight = bound_of(integral.weight);
  if (!weight || !integrand.ready()) return std::nullopt;
  std::vector<DoublePanel> panels;
  for (Panel& p : first_panels(integral)) panels.emplace_back(std::move(p.lo), std::move(p.hi));
  for (int round = 0;; ++round) {
    // The panels' sums by the wider rule, and how far the narrower rule
    // lies from them: the rules' gap, by which the wide sum judges a panel
    // too.
    KnownSum sums;
    double gap = 0.0;
    for (DoublePanel& p : panels) {
      if (!p.wider) {
        const Rational centre = (p.lo + p.hi) / Rational(2), half = (p.hi - p.lo) / Rational(2);
        p.narrow = integrand.panel_sum(centre, half, kNarrowNodes);
        p.wider = p.narrow ? integrand.panel_sum(centre, half, kWideNodes) : std::nullopt;
        if (!p.wider) return std::nullopt;
        // Rules that agree within their roundings leave the wider one far
        // closer to the integral than to the narrower (its error falls
        // geometrically with the nodes): the panel has no gap beyond the
        // rounding its bound holds.
        const double apart = std::fabs((p.narrow->value + p.narrow->known) - (p.wider->value + p.wider->known));
        const double roundings = p.narrow->bound + p.wider->bound;
        p.gap = apart > roundings ? apart + roundings : 0.0;
      }
      Bound sum = tracked_number<1>(p.wider->value, p.wider->known);
      sum.b = p.wider->bound;
      sums.add(1.0, 0.0, 0.0, sum);
      gap += p.gap;
    }
    Bound integral_sum = sums.as_bound();
    integral_sum.b += gap;
    KnownSum total = at_points;
    total.add(weight->v, weight->c, weight->b, integral_sum);
    if (const std::optional<double> value = settled_value(total)) return value;
    // Where the rules' gaps are their roundings, halving takes nothing
    // down; else the panels of the largest gaps that together hold half of
    // them are halved, as the wide sum halves them.
    if (!(gap > 0) || round == kMostHalvingsInDoubles || panels.size() > kMostPanelsInDoubles / 2)
      return std::nullopt;
    std::vector<size_t> order(panels.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return panels[a].gap > panels[b].gap; });
    std::vector<bool> halved(panels.size(), false);
    double taken = 0.0;
    for (const size_t k : order) {
      if (taken >= gap / 2) break;
      halved[k] = true;
      taken += panels[k].gap;
    }
    std::vector<DoublePanel> next;
    next.reserve(2 * panels.size());
    for (size_t k = 0; k < panels.size(); ++k) {
      if (!halved[k]) {
        next.push_back(std::move(panels[k]));
        continue;
      }
      const Rational middle = (panels[k].lo + panels[k].hi) / Rational(2);
      next.emplace_back(panels[k].lo, middle);
      next.emplace_back(middle, std::move(panels[k].hi));
    }
    panels = std::move(next);
  }
}

std::string wide_sum_refusal(const WideSum& sum, std::string_view integral, const PyValue& failed) {
  switch (sum.outcome) {
    case WideSumOutcome::Undefined: {
      const PyValue point = make_float(sum.argument);
      const PyResult v = call_value(failed, PyArgs(&point, 1));
      if (!v.ok() && v.error().kind == PyErrorKind::Value) return v.error().message;
      return "the expression is not finite there";
    }
    case WideSumOutcome::NotConverged:
      return "the " + std::string(integral) + " integral did not converge";
    case WideSumOutcome::OverWork:
      return "the " + std::string(integral) + " integral takes more work than one answer allows";
    case WideSumOutcome::LostToRounding:
    case WideSumOutcome::Settled:
      break;
  }
  return cancellation_error().message;
}

// ---- What the first panels follow ----

namespace {

// e as c0 + c1 v + c2 v^2 in doubles, where it is a polynomial of degree 2
// at most in the variable whose coefficients have double values; nothing
// otherwise.
using Quadratic = std::array<double, 3>;
std::optional<Quadratic> quadratic_of(const SymExpr& e, std::string_view variable) {
  if (!sym_has_symbol(e, variable)) {
    const BasicResult<double, SymF64Error> v = sym_to_f64(e, no_variables);
    if (!v.ok()) return std::nullopt;
    return Quadratic{*v, 0.0, 0.0};
  }
  switch (e.tag()) {
    case SymTag::Symbol:
      return Quadratic{0.0, 1.0, 0.0};
    case SymTag::Add: {
      Quadratic sum{0.0, 0.0, 0.0};
      for (const SymExpr& a : e.args()) {
        const std::optional<Quadratic> t = quadratic_of(a, variable);
        if (!t) return std::nullopt;
        for (int i = 0; i < 3; ++i) sum[i] += (*t)[i];
      }
      return sum;
    }
    case SymTag::Mul: {
      Quadratic product{1.0, 0.0, 0.0};
      for (const SymExpr& a : e.args()) {
        const std::optional<Quadratic> t = quadratic_of(a, variable);
        if (!t) return std::nullopt;
        const Quadratic p = product;
        if ((p[2] != 0 && ((*t)[1] != 0 || (*t)[2] != 0)) || (p[1] != 0 && (*t)[2] != 0)) return std::nullopt;
        product = {p[0] * (*t)[0], p[0] * (*t)[1] + p[1] * (*t)[0], p[0] * (*t)[2] + p[1] * (*t)[1] + p[2] * (*t)[0]};
      }
      return product;
    }
    case SymTag::Pow: {
      const SymExpr& n = e.exponent();
      if (!n.is(SymTag::Number) || !(n.num() == SymNum(1) || n.num() == SymNum(2))) return std::nullopt;
      const std::optional<Quadratic> b = quadratic_of(e.base(), variable);
      if (!b) return std::nullopt;
      if (n.num() == SymNum(1)) return b;
      if ((*b)[2] != 0) return std::nullopt;
      return Quadratic{(*b)[0] * (*b)[0], 2 * (*b)[0] * (*b)[1], (*b)[1] * (*b)[1]};
    }
    default:
      return std::nullopt;
  }
}

bool grows(SymFunc f) {
  return f == SymFunc::Exp || f == SymFunc::Sinh || f == SymFunc::Cosh || f == SymFunc::Tanh;
}

bool oscillates(SymFunc f) {
  switch (f) {
    case SymFunc::Sin:
    case SymFunc::Cos:
    case SymFunc::Tan:
    case SymFunc::Sec:
    case SymFunc::Csc:
    case SymFunc::Cot:
      return true;
    default:
      return false;
  }
}

void collect_rates(const SymExpr& e, std::string_view variable, bool (*kind)(SymFunc), double& rate) {
  if (e.is(SymTag::Func) && kind(e.func())) {
    if (const std::optional<Quadratic> q = quadratic_of(e.arg(), variable); q && (*q)[2] == 0) {
      if (std::isfinite((*q)[1])) rate = std::max(rate, std::fabs((*q)[1]));
    }
  }
  if (e.is(SymTag::Func) || e.is(SymTag::Add) || e.is(SymTag::Mul) || e.is(SymTag::Pow)) {
    for (const SymExpr& a : e.args()) collect_rates(a, variable, kind, rate);
  }
}

// The vertex or root of e where it is a polynomial of degree 1 or 2.
void add_landmark(const SymExpr& e, std::string_view variable, std::vector<WideLandmark>& out) {
  if (!sym_has_symbol(e, variable)) return;
  const std::optional<Quadratic> q = quadratic_of(e, variable);
  if (!q) return;
  const auto [c0, c1, c2] = *q;
  if (c2 != 0) {
    out.push_back({-c1 / (2 * c2), 1 / std::sqrt(std::fabs(c2))});
  } else if (c1 != 0) {
    out.push_back({-c0 / c1, 0.0});
  }
}

void collect_landmarks(const SymExpr& e, std::string_view variable, std::vector<WideLandmark>& out) {
  switch (e.tag()) {
    case SymTag::Func:
      add_landmark(e.arg(), variable, out);
      break;
    case SymTag::Pow:
      add_landmark(e.base(), variable, out);
      break;
    case SymTag::Mul:
      for (const SymExpr& a : e.args())
        if (a.is(SymTag::Symbol) || a.is(SymTag::Add)) add_landmark(a, variable, out);
      break;
    case SymTag::Add:
      break;
    default:
      return;
  }
  for (const SymExpr& a : e.args()) collect_landmarks(a, variable, out);
}

}  // namespace

double turning_rate(const SymExpr& e, std::string_view variable) {
  double rate = 0.0;
  collect_rates(e, variable, oscillates, rate);
  return rate;
}

double growth_rate(const SymExpr& e, std::string_view variable) {
  double rate = 0.0;
  collect_rates(e, variable, grows, rate);
  return rate;
}

std::vector<WideLandmark> landmarks_of(const SymExpr& e, std::string_view variable) {
  std::vector<WideLandmark> out;
  collect_landmarks(e, variable, out);
  std::erase_if(out, [](const WideLandmark& l) { return !std::isfinite(l.at) || !std::isfinite(l.width); });
  return out;
}

}  // namespace vq
