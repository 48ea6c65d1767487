#include "procedures/near_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/typed_numbers.h"
#include "procedures/first_order/relaxation.h"
#include "py/text.h"
#include "subject.h"

namespace vq {
namespace {

// The digits an answer writes for a value: those it carries, else its repr.
std::string written(const Val& v) {
  if (!v.ok()) return v.error().debug_text();
  if (std::optional<std::string> digits = carried_digits(v.value())) return *digits;
  return py_repr(v.value());
}

// A double with `digits` significant digits (17 for one drawn at random).
double drawn(std::mt19937_64& rng, double low, double high, int digits) {
  const double x = std::uniform_real_distribution<double>(low, high)(rng);
  if (digits >= 17 || x == 0) return x;
  const double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(std::fabs(x))));
  return std::round(x * scale) / scale;
}

struct Relaxation {
  double m, c, g, v0, t;
};

// A body with linear drag, v = m g/c + (v0 - m g/c) e^(-c t/m), as the
// procedure works it out in doubles, beside the same value worked out wide
// from the inputs as typed; where the 128-bit quotients decide, they show
// what the wide digits show, to the last digit, for the value and for the
// terminal speed alike.
struct Compared {
  bool decided = false;
  std::string fast_value, fast_limit, wide_value, wide_limit;
};

Compared compare(const Relaxation& r) {
  const Val m = r.m, c = r.c, g = r.g, v0 = r.v0, t = r.t;
  const Val vt = m * g / c;
  const Val v = vt + (v0 - vt) * math_fn("exp", -c * t / m);
  const PyValue inputs[] = {PyValue::from_float(r.m), PyValue::from_float(r.c), PyValue::from_float(r.g),
                            PyValue::from_float(r.v0), PyValue::from_float(r.t)};
  const auto small = [&](int i) { return SmallQuotient::of(inputs[i]); };
  const SmallQuotient M = small(0), C = small(1), G = small(2), V0 = small(3), T = small(4);
  Compared out;
  if (const std::optional<ValueAndLimit> fast = near_limit_shown(v, vt, V0, M * G / C, (C * T / M).bounded())) {
    out.decided = true;
    out.fast_value = written(fast->value);
    out.fast_limit = written(fast->limit);
  }
  const auto q = [&](int i) { return *typed_rational(inputs[i]); };
  const ValueAndLimit wide = relaxed_shown(v, vt, q(3), q(0) * q(2) / q(1), q(1) * q(4) / q(0));
  out.wide_value = written(wide.value);
  out.wide_limit = written(wide.limit);
  return out;
}

TEST(NearLimit, ValuesRelaxedOntoTheirLimitShowTheWideDigits) {
  TypedNumbers numbers;
  const TypedNumbersScope scope(numbers);
  std::mt19937_64 rng(176);
  int decided = 0, cases = 0;
  for (int i = 0; i < 3000; ++i) {
    // Inputs of every length, from 1 to 17 digits, and limits of either
    // sign; starts far from the limit, next to it, and on it.
    const int digits = 1 + static_cast<int>(rng() % 17);
    Relaxation r{drawn(rng, 0.01, 900, digits), drawn(rng, 0.01, 900, digits), drawn(rng, 0.1, 40, digits), 0, 0};
    if (rng() % 3 == 0) r.g = -r.g;
    const double terminal = r.m * r.g / r.c;
    switch (rng() % 4) {
      case 0: r.v0 = drawn(rng, -2 * std::fabs(terminal), 2 * std::fabs(terminal), digits); break;
      case 1: r.v0 = terminal * (1 + (rng() % 2 ? 1 : -1) * 1e-13); break;
      case 2: r.v0 = 0; break;
      default: r.v0 = terminal * 3; break;
    }
    // The transient 1e-10 to 1e-36 of the limit: from twelve digits apart
    // to beyond what the doubles hold and the counts tried.
    const double gap = std::fabs(r.v0 - terminal) / std::fabs(terminal);
    if (!(gap > 0)) continue;
    const double below = std::uniform_real_distribution<double>(10, 36)(rng);
    r.t = (std::log(gap) + below * std::log(10.0)) * r.m / r.c;
    if (digits < 16) {
      const double scale = std::pow(10.0, digits + 1 - std::floor(std::log10(std::fabs(r.t))));
      r.t = std::round(r.t * scale) / scale;
    }
    if (!std::isfinite(r.t)) continue;
    const Compared got = compare(r);
    ++cases;
    if (!got.decided) continue;
    ++decided;
    EXPECT_EQ(got.fast_value, got.wide_value)
        << "m=" << r.m << " c=" << r.c << " g=" << r.g << " v0=" << r.v0 << " t=" << r.t;
    EXPECT_EQ(got.fast_limit, got.wide_limit)
        << "m=" << r.m << " c=" << r.c << " g=" << r.g << " v0=" << r.v0 << " t=" << r.t;
  }
  // Nearly every such value is decided without the wide digits.
  EXPECT_GT(decided, cases * 3 / 4) << decided << " of " << cases;
}

// Limits whose digits end in a 5 at the place a count rounds (a tie), limits
// of a few digits that the written value may equal, values next to a
// rounding of their own digits, values across a power of ten from their
// limit or rounding up to it, values that forty digits write alike with the
// limit, and a start on the limit: each is shown as the wide digits show it,
// or left to them.
TEST(NearLimit, RoundingsTiesAndPowersOfTenShowTheWideDigitsOrAreLeftToThem) {
  TypedNumbers numbers;
  const TypedNumbersScope scope(numbers);
  const Relaxation rows[] = {
      // m g / c = 1.0000000000005: a tie at twelve and thirteen digits.
      {1.0000000000005, 1, 1, 0, 30},
      {1.0000000000005, 1, 1, 2, 30},
      {1.00000000000005, 1, 1, 0, 35},
      // 1.0000000000015 and 1.00000000000025: ties at thirteen and
      // fourteen digits that round to the even digit above.
      {1.0000000000015, 1, 1, 0, 30},
      {1.0000000000015, 1, 1, 2, 30},
      {1.00000000000025, 1, 1, 0, 32},
      // m g / c = 49.05.
      {5, 1, 9.81, 0, 40},
      {5, 1, 9.81, 100, 60},
      {5, 1, -9.81, 0, 60},
      // A start on the limit stays there.
      {5, 1, 9.81, 49.05, 3},
      // x = 36, 46, 80: past what the doubles tell, and past the counts.
      {2, 4, 9.81, 0, 18},
      {2, 4, 9.81, 0, 23},
      {2, 4, 9.81, 0, 40},
      // x = 120: the value alike with its limit to forty digits.
      {2, 4, 9.81, 0, 60},
  };
  for (const Relaxation& r : rows) {
    const Compared got = compare(r);
    if (!got.decided) continue;
    EXPECT_EQ(got.fast_value, got.wide_value) << r.m << " " << r.g << " " << r.v0 << " " << r.t;
    EXPECT_EQ(got.fast_limit, got.wide_limit) << r.m << " " << r.g << " " << r.v0 << " " << r.t;
  }
  // Values whose distance from the limit puts a rounding of one of their
  // digits within the doubles' reach: 49.05 - 5e-k, each a few units of the
  // seventeenth digit of t either way.
  for (int k = 13; k <= 26; ++k) {
    for (int step = -40; step <= 40; ++step) {
      // c t / m = t / 5.
      const double x = std::log(49.05 / (5 * std::pow(10.0, -k)));
      const double t = 5 * x * (1 + step * 4e-16);
      const Compared got = compare({5, 1, 9.81, 0, t});
      if (!got.decided) continue;
      EXPECT_EQ(got.fast_value, got.wide_value) << t;
      EXPECT_EQ(got.fast_limit, got.wide_limit) << t;
    }
  }
  // Values just below and just above a limit that is a power of ten (1 -
  // 1e-17 has its first digit a place lower, and its digits may round up to
  // the limit).
  for (const double m : {1.0, 10.0, 0.1}) {
    for (const double v0 : {0.0, 3 * m}) {
      for (int k = 11; k <= 28; ++k) {
        for (const double shade : {1.0, 4.9, 5.0, 5.1, 9.6}) {
          const double t = std::log(std::fabs(v0 - m) / (shade * m * std::pow(10.0, -k)));
          const Compared got = compare({m, 1, 1, v0, t});
          if (!got.decided) continue;
          EXPECT_EQ(got.fast_value, got.wide_value) << m << " " << v0 << " " << t;
          EXPECT_EQ(got.fast_limit, got.wide_limit) << m << " " << v0 << " " << t;
        }
      }
    }
  }
  // A limit just above a power of ten with a value just below it, whose
  // twelve digits round up to the power: 0.99999999999995 beside
  // 1.0000000000002 is written 1.0.
  const struct {
    double m, power;
  } above_powers[] = {{1.0000000000002, 1}, {10.000000000003, 10}, {0.10000000000004, 0.1}};
  for (const auto& [m, power] : above_powers) {
    for (int k = 12; k <= 16; ++k) {
      for (const double shade : {0.3, 0.45, 0.7}) {
        // v = m (1 - e^(-t)) = power (1 - shade 10^-k).
        const double t = std::log(m / (m - power * (1 - shade * std::pow(10.0, -k))));
        const Compared got = compare({m, 1, 1, 0, t});
        if (!got.decided) continue;
        EXPECT_EQ(got.fast_value, got.wide_value) << m << " " << t;
        EXPECT_EQ(got.fast_limit, got.wide_limit) << m << " " << t;
      }
    }
  }
  // A start on the limit is left to the wide digits, and a value forty
  // digits write alike with its limit is decided.
  EXPECT_FALSE(compare({5, 1, 9.81, 49.05, 3}).decided);
  EXPECT_TRUE(compare({2, 4, 9.81, 0, 60}).decided);
}

// A value alone beside its limit and start, as Newton's cooling shows it:
// one relaxed onto its limit, and one that has barely left its start.
TEST(NearLimit, AValueAloneShowsTheWideDigits) {
  TypedNumbers numbers;
  const TypedNumbersScope scope(numbers);
  std::mt19937_64 rng(1761);
  int decided = 0, cases = 0;
  for (int i = 0; i < 500; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const double T0 = drawn(rng, -50, 300, digits), Ta = drawn(rng, -40, 40, digits), k = drawn(rng, 0.01, 2, digits);
    if (T0 == Ta || Ta == 0) continue;
    const double below = std::uniform_real_distribution<double>(10, 30)(rng);
    const double t = i % 2 == 0 ? (std::log(std::fabs(T0 - Ta) / std::fabs(Ta)) + below * std::log(10.0)) / k
                                : std::pow(10.0, -below) * std::fabs(T0) / std::fabs(T0 - Ta) / k;
    const Val T = Val(Ta) + (Val(T0) - Val(Ta)) * math_fn("exp", -Val(k) * Val(t));
    const PyValue start = PyValue::from_float(T0), limit = PyValue::from_float(Ta);
    const SmallQuotient kt = SmallQuotient::of(PyValue::from_float(k)) * SmallQuotient::of(PyValue::from_float(t));
    const std::optional<Val> fast =
        near_limit_value(T, SmallQuotient::of(start), SmallQuotient::of(limit), kt.bounded());
    ++cases;
    if (!fast) continue;
    ++decided;
    const Rational S = *typed_rational(start), L = *typed_rational(limit);
    const Rational x = *typed_rational(PyValue::from_float(k)) * *typed_rational(PyValue::from_float(t));
    const Val wide = told_apart_output(finite_result(T), {L, S}, [&] { return wide::relaxation_digits(S, L, x); });
    EXPECT_EQ(written(*fast), written(wide)) << T0 << " " << Ta << " " << k << " " << t;
  }
  EXPECT_GT(decided, cases * 3 / 4) << decided << " of " << cases;
}

// A body falling with drag c v^2, answered by the procedure (whose speeds
// beside the terminal speed sqrt(m g/c) come from its digits and a bounded
// transient wherever those decide), beside the same speeds worked out wide
// from the inputs as typed and shown as the wide digits show them.
TEST(NearLimit, QuadraticDragShowsTheWideDigits) {
  const Engine& engine = model_engine();
  std::mt19937_64 rng(17601);
  for (int i = 0; i < 400; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const double m = drawn(rng, 0.01, 900, digits), c = drawn(rng, 0.001, 9, digits), g = drawn(rng, 0.1, 40, digits);
    const double terminal = std::sqrt(m * g / c);
    double v0 = 0;
    switch (rng() % 4) {
      case 0: v0 = drawn(rng, 0, 2 * terminal, digits); break;
      case 1: v0 = terminal * (1 + (rng() % 2 ? 1 : -1) * 1e-15); break;
      case 2: break;
      default: v0 = terminal * 3; break;
    }
    // g t / v_t from 5 to 45: from twelve digits apart to the fortieth.
    const double t = std::uniform_real_distribution<double>(5, 45)(rng) * terminal / g;
    GivenInputs in{{"m", m}, {"c", c}, {"g", g}, {"v0", v0}, {"t", t}};
    const Outcome o = solve(engine, "quadratic_drag_velocity", in, std::nullopt);
    ASSERT_EQ(o.outcome, "SOLVED") << m << " " << c << " " << g << " " << v0 << " " << t;
    ASSERT_EQ(o.values.size(), 2u);

    // The same answer from the wide speeds, as the procedure shows them
    // where its doubles and bounds leave a digit open.
    TypedNumbers numbers;
    const TypedNumbersScope scope(numbers);
    const Val M = m, C = c, G = g, V0 = v0, T = t;
    const Val vt = math_fn("sqrt", M * G / C), x = G * T / vt;
    const Val v = *is_true(V0 == vt)  ? vt
                  : *is_true(V0 < vt) ? vt * math_fn("tanh", x + math_fn("atanh", V0 / vt))
                                      : vt / math_fn("tanh", x + math_fn("atanh", vt / V0));
    const auto q = [](double d) { return *typed_rational(PyValue::from_float(d)); };
    const wide::WideBitsScope width(320);
    const wide::Wide Vt = wide::sqrt_of(wide::Wide(q(m)) * wide::Wide(q(g)) / wide::Wide(q(c)));
    const wide::Wide X = wide::Wide(q(g)) * wide::Wide(q(t)) / Vt, start = wide::Wide(q(v0));
    const int side = mpfr_cmp(start.raw(), Vt.raw());
    wide::Wide V = Vt;
    if (side < 0) V = Vt * wide::function(mpfr_tanh, X + wide::function(mpfr_atanh, start / Vt));
    if (side > 0) V = Vt / wide::function(mpfr_tanh, X + wide::function(mpfr_atanh, Vt / start));
    const std::optional<std::string> v_digits = wide::wide_digits(V), vt_digits = wide::wide_digits(Vt);
    ASSERT_TRUE(v_digits && vt_digits);
    const Rational S = q(v0), L = *exact_digits_value(*vt_digits), speed = *exact_digits_value(*v_digits);
    const Val shown_v = told_apart_output(finite_result(v), {L, S}, [&] { return v_digits; });
    Val shown_vt = told_apart_output(finite_result(vt), {S}, [&] { return vt_digits; });
    if (within_twelve_digits_of(shown_v, shown_vt))
      shown_vt = told_apart_output(shown_vt, {speed, S}, [&] { return vt_digits; });
    const std::string row = std::to_string(m) + " " + std::to_string(c) + " " + std::to_string(g) + " " +
                            std::to_string(v0) + " " + std::to_string(t);
    EXPECT_EQ(json_write(o.values[0].value).text, written(shown_v)) << row;
    EXPECT_EQ(json_write(o.values[1].value).text, written(shown_vt)) << row;
  }
}

// Gompertz growth, y = K e^(ln(y0/K) e^(-rt)), answered by the procedure
// beside the same y worked out wide and shown as the wide digits show it:
// relaxed onto K, barely left y0, and from a y0 next to K.
TEST(NearLimit, GompertzGrowthShowsTheWideDigits) {
  const Engine& engine = model_engine();
  std::mt19937_64 rng(17602);
  for (int i = 0; i < 300; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const double K = drawn(rng, 0.01, 5000, digits), r = drawn(rng, 0.01, 3, digits);
    double y0 = drawn(rng, 0.001, 2 * K, digits);
    if (i % 5 == 4) y0 = K * (1 + (rng() % 2 ? 1 : -1) * 1e-14);
    const double below = std::uniform_real_distribution<double>(10, 30)(rng);
    const double ratio = std::fabs(std::log(y0 / K));
    const double rt = i % 2 == 0 ? std::log(ratio) + below * std::log(10.0) : std::pow(10.0, -below) / ratio;
    const double t = rt / r;
    if (!(ratio > 0) || !std::isfinite(t)) continue;
    GivenInputs in{{"y0", y0}, {"r", r}, {"K", K}, {"t", t}};
    const Outcome o = solve(engine, "gompertz_growth", in, std::nullopt);
    const std::string row =
        std::to_string(y0) + " " + std::to_string(r) + " " + std::to_string(K) + " " + std::to_string(t);
    ASSERT_EQ(o.outcome, "SOLVED") << row;

    TypedNumbers numbers;
    const TypedNumbersScope scope(numbers);
    const Val y = Val(K) * math_fn("exp", log_ratio(Val(y0), Val(K)) * math_fn("exp", -Val(r) * Val(t)));
    const auto q = [](double d) { return *typed_rational(PyValue::from_float(d)); };
    const Rational start = q(y0), limit = q(K), exponent = q(r) * q(t);
    const Val wide = told_apart_output(finite_result(y), {limit, start}, [&] {
      const wide::WideBitsScope width(320);
      const wide::Wide power = wide::log_ratio(start, limit) * wide::function(mpfr_exp, -wide::Wide(exponent));
      return wide::wide_digits(wide::Wide(limit) * wide::function(mpfr_exp, power));
    });
    EXPECT_EQ(json_write(o.values[0].value).text, written(wide)) << row;
  }
}

// Quotients held exactly: an input typed with more digits than its double
// keeps, or one among the subnormals, is left to the typed values, and so
// is a product beyond 128 bits.
TEST(NearLimit, QuotientsHoldTheTypedValueOrNothing) {
  TypedNumbers typed;
  typed.note("a", 0, 20.0, "20.00000000000000002");
  const TypedNumbersScope scope(typed);
  EXPECT_FALSE(SmallQuotient::of(given_input_value("a", CoercedInput(20.0))).ok);
  EXPECT_FALSE(SmallQuotient::of(PyValue::from_float(5e-324)).ok);
  const SmallQuotient big = SmallQuotient::of(PyValue::from_float(0.12345678901234567));
  EXPECT_TRUE((big * big).ok);
  EXPECT_FALSE((big * big * big).ok);
  // 0.1 * 3 / 7 is 3/70 exactly: its double and bound hold it.
  const SmallQuotient q =
      SmallQuotient::of(PyValue::from_float(0.1)) * SmallQuotient::of(make_int(3)) / SmallQuotient::of(make_int(7));
  ASSERT_TRUE(q.ok);
  const Bounded b = q.bounded();
  EXPECT_LE(std::fabs(b.value - 3.0 / 70), b.error);
  EXPECT_LT(b.error, 1e-16);
}

}  // namespace
}  // namespace vq
