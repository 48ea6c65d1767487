// The logistic map x -> r x (1 - x): its fixed points and 2-cycle in closed
// form, and the Lyapunov exponent of an orbit that settles on one of them.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "procedures.h"
#include "procedures/extended.h"
#include "procedures/kept_answer.h"
#include "procedures/dynamics/dynamics.h"
#include "procedures/exact_sign.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "procedures/wide_number.h"
#include "py/convert.h"

namespace vq {

namespace {

constexpr int64_t kMostSettlingIterates = 1000000;
// Work steps of the runtime's operations: an iterate (r x, 1 - x, their
// product) and the settled test (a difference and a comparison).
constexpr uint64_t kSettlingWork = 3;
constexpr uint64_t kSettledTestWork = 2;

// One step of the map, always in this order: r x first, then 1 - x, then
// their product. A chaotic orbit only reproduces with the same roundings.
// The iterates are floats, so 1 - x rounds exactly as 1.0 - x, which takes
// the runtime's float fast path: the orbit runs up to two million steps.
Val logistic_step(const Val& r, const Val& x) { return (r * x) * (1.0 - x); }

}  // namespace

PyResult multiplier_stability(const PyValue& m) {
  const Val size = abs_value(m);
  if (VQ_TRY(is_true(size < 1))) return make_str("stable");
  if (VQ_TRY(is_true(1 < size))) return make_str("unstable");
  return make_str("neutral");
}

namespace {

// The sign of r - bound for r as typed: 3.0000000000000001 lies past 3,
// though its double is 3.
PyResultOf<int> beyond(const PyValue& r, int bound) {
  return VQ_TRY(typed_sign([bound](const auto& x) { return x - bound; }, r)).sign;
}

}  // namespace

PyResult logistic_map_fixed_points(PyValue r_in) {
  VQ_TRY(require_finite_inputs({r_in}));
  const Val r = r_in;
  if (!(VQ_TRY(is_true(0 < r)) && VQ_TRY(beyond(r_in, 4)) <= 0))
    return py_value_error("the logistic map x -> r x (1 - x) needs 0 < r <= 4");

  std::vector<PyValue> points{make_float(0.0)};
  std::vector<PyValue> multipliers{r_in};
  // The stability of each point is judged on its multiplier of r as typed:
  // r = 3.0000000000000001 makes 2 - r just below -1.
  const Val R = typed_fraction(r);
  std::vector<Val> typed_multipliers{R};
  // At r = 1 the two fixed points coincide at 0 and are listed once.
  if (VQ_TRY(beyond(r_in, 1)) > 0) {
    // (r - 1)/r rather than 1 - 1/r: next to r = 1 the difference r - 1 is
    // exact, where 1 - 1/r keeps only the digits 1/r does not share with 1.
    // Next to r = 1, and 2 - r next to r = 2, keep only the digits r and the
    // whole number do not share, which are those of r as typed: there they
    // are formed from the typed value.
    const Val excess = r - 1, rest = 2 - r;
    points.push_back(VQ_TRY(cancels(excess, r + 1) ? float_value((typed_fraction(r) - 1) / typed_fraction(r))
                                                   : excess / r));
    multipliers.push_back(VQ_TRY(cancels(rest, r + 2) ? float_value(2 - typed_fraction(r)) : rest));
    typed_multipliers.push_back(2 - R);
  }

  std::vector<PyValue> shown_points, shown_multipliers, stability;
  for (const PyValue& p : points) shown_points.push_back(VQ_TRY(finite_result(p)));
  // A multiplier keeps the digits that tell it from +-1, where stability
  // turns, those of its typed value: 2 - r of r = 3.000000000003 is
  // -1.000000000003, not -1.
  for (size_t i = 0; i < multipliers.size(); ++i)
    shown_multipliers.push_back(VQ_TRY(
        told_apart_output(finite_result(Val(multipliers[i])), {Rational(1), Rational(-1)}, [&]() -> std::optional<std::string> {
          const PyResultOf<Rational> m = typed_rational(typed_multipliers[i]);
          if (!m.ok()) return std::nullopt;
          return rational_digits(m.value());
        }).result()));
  for (const Val& m : typed_multipliers) stability.push_back(VQ_TRY(multiplier_stability(VQ_TRY(m.result()))));
  const int64_t count = static_cast<int64_t>(points.size());
  return result_dict({
      {"fixed_points", make_list(std::move(shown_points))},
      {"multipliers", make_list(std::move(shown_multipliers))},
      {"stability", make_list(std::move(stability))},
      {"count", count},
  });
}

PyResult logistic_map_two_cycle(PyValue r_in) {
  VQ_TRY(require_finite_inputs({r_in}));
  const Val r = r_in;
  if (!(VQ_TRY(beyond(r_in, 3)) > 0 && VQ_TRY(beyond(r_in, 4)) <= 0))
    return py_value_error("a 2-cycle exists for 3 < r <= 4");

  // p and q are the roots of r^2 x^2 - r (r + 1) x + (r + 1), the factor of
  // f(f(x)) - x left after the fixed points are divided out.
  // Next to r = 3 the radicand's r - 3 keeps only the digits r and 3 do not
  // share, which are those of r as typed: the root is then that of the
  // typed radicand.
  const Val excess = r - 3;
  const Val s = cancels(excess, r + 3) ? exact_sqrt((typed_fraction(r) - 3) * (typed_fraction(r) + 1))
                                       : math_fn("sqrt", excess * (r + 1));
  const Val p = ((r + 1) - s) / (2 * r);
  const Val q = ((r + 1) + s) / (2 * r);
  // f'(p) f'(q) reduced with p + q = (r + 1)/r and pq = (r + 1)/r^2, rather
  // than formed from the rounded points, and from r as typed: next to the
  // superstable r = 1 + sqrt 5 the multiplier is a difference of nearly
  // equal numbers. Its size is judged against 1 on the same exact value: a
  // typed r is never 1 + sqrt 6, whose multiplier alone is -1, and the
  // float nearest it lies on the stable side.
  const Val R = typed_fraction(r);
  const PyValue m = VQ_TRY((4 + 2 * R) - R * R);
  return result_dict({
      {"p", finite_result(p)},
      {"q", finite_result(q)},
      {"multiplier", told_apart_output(finite_result(float_value(m)), {Rational(1), Rational(-1)},
                                       [&]() -> std::optional<std::string> {
                                         if (!m.is(PyKind::Fraction)) return std::nullopt;
                                         return rational_digits(m.as_fraction());
                                       })},
      {"stability", multiplier_stability(m)},
  });
}

namespace {

// ln|m| of a multiplier m given exactly, rounded once: log1p of |m| - 1
// where |m| is near 1, so that an exponent next to a bifurcation keeps its
// digits.
Val log_of_size(const Val& m) {
  const Val size = abs_value(m);
  // A size below the normal doubles would lose digits to its double: its
  // logarithm is taken from the exact value.
  if (!normal_double(float_value(size))) {
    const PyResultOf<Rational> q = typed_rational(size);
    if (q && q->sign() > 0) return wide::float_result(wide::function(mpfr_log, wide::Wide(*q)));
  }
  if (VQ_TRY(is_true(size <= 0.5))) return math_fn("log", float_value(size));
  return math_fn("log1p", float_value(size - 1));
}

// The cycles an orbit may settle on, and which of them attract orbits near
// them at r as typed (|f'| < 1 over the cycle): 0 for r < 1, 1 - 1/r for
// 1 < r < 3, the 2-cycle for 3 < r < 1 + sqrt(6), its multiplier 4 + 2r -
// r^2 then inside (-1, 1).
enum class Cycle { Zero, Fixed, Two };

struct Attraction {
  bool zero = false, fixed = false, two = false;
  // A cycle whose multiplier is +-1 exactly (0 at r = 1, 1 - 1/r at r = 3),
  // which orbits near it approach like 1/k, if at all.
  bool zero_neutral = false, fixed_neutral = false;
};

Attraction attraction_at(const Rational& R) {
  const Rational two_cycle = (Rational(4) + Rational(2) * R) - R * R;
  return {R < Rational(1), Rational(1) < R && R < Rational(3), Rational(-1) < two_cycle && two_cycle < Rational(1),
          R == Rational(1), R == Rational(3)};
}

// The cycle an orbit at x is on, as the answer names it. It follows from x,
// and from r where x cannot tell: next to r = 3 an orbit still closing in on
// 1 - 1/r from both sides looks like a 2-cycle, and next to r = 1 one creeping
// to 0 like a fixed point off 0, but neither cycle exists there. Taken on the
// doubles, outside the runtime's counted operations, so that the iterates in
// doubles and the runtime's count the same work.
Cycle cycle_at(double r, const Rational& R, double x) {
  const bool fixed = std::fabs((r * x) * (1.0 - x) - x) < 1e-12;
  const bool at_zero = fixed && std::fabs(x) < 1e-12;
  if (R <= Rational(1)) return Cycle::Zero;
  if (R <= Rational(3) && !at_zero) return Cycle::Fixed;
  return !fixed ? Cycle::Two : at_zero ? Cycle::Zero : Cycle::Fixed;
}

bool neutral(const Attraction& a, Cycle c) {
  return (c == Cycle::Zero && a.zero_neutral) || (c == Cycle::Fixed && a.fixed_neutral);
}

bool attracts(const Attraction& a, Cycle c) {
  switch (c) {
    case Cycle::Zero:
      return a.zero;
    case Cycle::Fixed:
      return a.fixed;
    case Cycle::Two:
      return a.two;
  }
  return false;
}

constexpr const char* kUnstableCycle =
    "the orbit stays on an unstable fixed point or 2-cycle (|f'| > 1 over it), which attracts no orbit near it: "
    "the exponent of an attractor is not reported there";

constexpr int64_t kLongestCycleNamed = 256;

// What an orbit at x does that has not settled within the settling
// iterates: where a fixed point or the 2-cycle attracts (or is neutral), it
// is still closing in on it, as slowly as |f'| near 1 lets it; past
// r = 1 + sqrt(6) neither attracts, and the orbit either repeats a longer
// cycle, found on further iterates in doubles, or no short cycle at all.
std::string unsettled_orbit(const Attraction& a, double r, double x) {
  const char* attractor = a.zero || a.zero_neutral     ? "the fixed point 0"
                          : a.fixed || a.fixed_neutral ? "the fixed point 1 - 1/r"
                          : a.two                      ? "the 2-cycle"
                                                       : nullptr;
  if (attractor != nullptr)
    return std::string("the orbit is still closing in on ") + attractor +
           " after 1,000,000 iterates (|f'| over it is at or near 1, so it attracts slowly): its exponent is not "
           "reported before the orbit settles";
  // A cycle of period p repeats when the last 2p iterates each lie within
  // 1e-14 of the one p steps before, the test the settling applies to
  // period 2.
  std::vector<double> orbit{x};
  for (int64_t k = 0; k < 4 * kLongestCycleNamed; ++k) orbit.push_back((r * orbit.back()) * (1.0 - orbit.back()));
  const auto size = static_cast<int64_t>(orbit.size());
  for (int64_t p = 3; p <= kLongestCycleNamed; ++p) {
    bool repeats = true;
    for (int64_t k = size - 2 * p; k < size && repeats; ++k) repeats = std::fabs(orbit[k] - orbit[k - p]) < 1e-14;
    if (repeats)
      return "the orbit settles on a cycle of period " + std::to_string(p) +
             ", and the exponent is reported only on a fixed point or a 2-cycle";
  }
  return "the orbit repeats no cycle of period up to " + std::to_string(kLongestCycleNamed) +
         " within 1,000,000 iterates (as a chaotic orbit does): a finite-time exponent there depends on rounding, "
         "so it is not reported";
}

// The answer of an orbit that settled at x on an attracting fixed point or
// 2-cycle: the exponent ln|m|/period of the cycle with the multiplier m of
// r as typed (r for 0, 2 - r for 1 - 1/r, 4 + 2r - r^2 for the 2-cycle),
// and the cycle's name, as cycle_at names it (here by the runtime's
// operations); Value for a superstable cycle (m = 0), whose exponent is minus
// infinity. The average of ln|r (1 - 2 x_k)| in doubles would carry the
// iterates' rounding and what is left of their approach, which swamp the
// exponent next to a bifurcation (|m| near 1) and next to a superstable
// cycle (m near 0).
PyResult attracting_cycle_exponent(const PyValue& r_in, const Val& x) {
  const Val r = r_in;
  const Val R = VQ_TRY(typed_fraction(r));
  const bool fixed = VQ_TRY(is_true(abs_value(logistic_step(r, x) - x) < 1e-12));
  const bool at_zero = fixed && VQ_TRY(is_true(abs_value(x) < 1e-12));
  const char* attractor = !fixed ? "2-cycle" : at_zero ? "fixed point 0" : "fixed point";
  if (VQ_TRY(is_true(R <= 1)))
    attractor = "fixed point 0";
  else if (VQ_TRY(is_true(R <= 3)) && !at_zero)
    attractor = "fixed point";
  const std::string_view name = attractor;
  const Val m = name == "fixed point 0" ? R : name == "fixed point" ? 2 - R : (4 + 2 * R) - R * R;
  // The settling let the orbit stop on an attracting cycle alone.
  if (!VQ_TRY(is_true(abs_value(m) < 1))) return py_value_error(kUnstableCycle);
  if (VQ_TRY(is_true(m == 0)))
    return py_value_error("the orbit is superstable (f'(x) = 0): the exponent is minus infinity");
  const Val lyapunov = log_of_size(m) / (name == "2-cycle" ? 2 : 1);
  return result_dict({{"lyapunov", finite_result(lyapunov)}, {"attractor", make_str(attractor)}});
}

PyResult lyapunov_average(PyValue r_in, PyValue x0_in, PyValue n_in) {
  VQ_TRY(require_finite_inputs({r_in, x0_in}));
  const Val n = VQ_TRY(to_int(n_in));
  const Val r = r_in, x0 = x0_in;
  if (!(VQ_TRY(is_true(0 < r)) && VQ_TRY(is_true(r <= 4)) && VQ_TRY(is_true(0 < x0)) && VQ_TRY(is_true(x0 < 1))))
    return py_value_error("needs 0 < r <= 4 and 0 < x0 < 1");
  if (VQ_TRY(is_true(n < 2)) || VQ_TRY(is_true(1000000 < n)) || VQ_TRY(is_true(n % 2)))
    return py_value_error("n must be an even number of iterations between 2 and 1000000 (whole cycles are averaged)");

  // Settling: stop once x_{k+2} is within 1e-14 of x_k on a fixed point or
  // 2-cycle that attracts. Both an attracting and a repelling cycle pass the
  // closeness test; an orbit within rounding of a repelling one (a start on
  // 1 - 1/r past r = 3, or next to 0 past r = 1) leaves it, the closer the
  // later, and settles where it goes. Only the last three iterates are ever
  // read, so only they are kept. A subnormal iterate that r x (1 - x) rounds
  // back to itself would never leave 0; it takes the next double up, as the
  // exact map moves it up.
  const double rf = VQ_TRY(as_f64(r_in));
  const PyResultOf<Rational> typed_r = typed_rational(r_in);
  if (!typed_r) return not_finite_error();
  const Rational& R = *typed_r;
  const Attraction attraction = attraction_at(R);
  const bool repelling_zero = rf > 1;
  // The settled test on the last iterates. An orbit that repeats, in
  // doubles exactly, a cycle that does not attract never leaves it: one that
  // repels is refused as such, a neutral one as the slow approach it stands
  // for, without the million iterates.
  bool stays_unstable = false, stays_neutral = false;
  auto settles = [&](double now, double before, double two_before) {
    if (!(std::fabs(now - two_before) < 1e-14)) return false;
    const Cycle cycle = cycle_at(rf, R, now);
    if (attracts(attraction, cycle)) return true;
    if (now == two_before && neutral(attraction, cycle)) stays_neutral = true;
    if (now == two_before && !neutral(attraction, cycle)) stays_unstable = true;
    return false;
  };
  Val x = x0;
  std::array<Val, 3> last;
  int64_t length = 0;
  bool settled = false;
  // With float r and x0 the iterates go in doubles, by the same operations in
  // the same order, each counting its work steps at once, until the orbit
  // settles or the work budget nears its end; the runtime's operations take
  // any iterate left, so that a work limit falls on the same operation.
  const bool floats = r_in.is(PyKind::Float) && x0_in.is(PyKind::Float);
  if (floats) {
    double xf = x0_in.as_float(), before = 0.0, two_before = 0.0;
    while (length < kMostSettlingIterates && !settled && !stays_unstable && !stays_neutral) {
      if (!count_work_steps(length >= 2 ? kSettlingWork + kSettledTestWork : kSettlingWork)) break;
      two_before = before;
      before = xf;
      xf = (rf * xf) * (1.0 - xf);
      if (repelling_zero && xf == before && xf > 0 && xf < 2.2250738585072014e-308) xf = std::nextafter(xf, 1.0);
      ++length;
      if (length > 2) settled = settles(xf, before, two_before);
    }
    x = xf;
    last[(length + 2) % 3] = xf;
    last[(length + 1) % 3] = before;
    last[length % 3] = two_before;
  }
  // The tests are taken on the iterates' doubles, outside the runtime's
  // counted operations, so that both ways count the same work.
  for (int64_t i = length; i < kMostSettlingIterates && !settled && !stays_unstable && !stays_neutral; ++i) {
    const double before = VQ_TRY(as_f64(x.value()));
    x = VQ_TRY(logistic_step(r, x));
    const double now = VQ_TRY(as_f64(x.value()));
    if (repelling_zero && now == before && now > 0 && now < 2.2250738585072014e-308) x = std::nextafter(now, 1.0);
    last[length % 3] = x;
    ++length;
    if (length > 2) {
      // The runtime's difference and comparison, counted as before.
      const bool close = VQ_TRY(is_true(abs_value(x - last[(length - 3) % 3]) < 1e-14));
      if (close)
        settled = settles(VQ_TRY(as_f64(x.value())), before, VQ_TRY(as_f64(VQ_TRY(last[(length - 3) % 3].result()))));
    }
  }
  if (stays_unstable) return py_value_error(kUnstableCycle);
  if (!settled) return py_value_error(unsettled_orbit(attraction, rf, VQ_TRY(as_f64(x.value()))));

  // An orbit settled on an attracting fixed point or 2-cycle stays on it:
  // its exponent is the cycle's own, from r as typed.
  return attracting_cycle_exponent(r_in, x);
}

}  // namespace

PyResult logistic_map_lyapunov(PyValue r_in, PyValue x0_in, PyValue n_in) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {r_in, x0_in, n_in};
  return kept_answer("logistic_map_lyapunov", inputs, [&] { return lyapunov_average(r_in, x0_in, n_in); });
}

VQ_PROCEDURE_ROW(logistic_map_fixed_points){
    .key = "logistic_map_fixed_points",
    .inputs = {"r"},
    .run = call_procedure<logistic_map_fixed_points>,
};

VQ_PROCEDURE_ROW(logistic_map_two_cycle){
    .key = "logistic_map_two_cycle",
    .inputs = {"r"},
    .run = call_procedure<logistic_map_two_cycle>,
};

VQ_PROCEDURE_ROW(logistic_map_lyapunov){
    .key = "logistic_map_lyapunov",
    .inputs = {"r", "x0", "n"},
    .run = call_procedure<logistic_map_lyapunov>,
};

}  // namespace vq
