#include "procedures/near_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "answer_text.h"
#include "base/json.h"
#include "engine/engine.h"
#include "engine/typed_numbers.h"
#include "procedures/first_order/relaxation.h"
#include "procedures/second_order/wide.h"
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
    const ValueAndLimit shown =
        apart_where_alike({shown_v, shown_vt}, {L, S}, {S}, [&] { return v_digits; }, [&] { return vt_digits; });
    const std::string row = std::to_string(m) + " " + std::to_string(c) + " " + std::to_string(g) + " " +
                            std::to_string(v0) + " " + std::to_string(t);
    EXPECT_EQ(json_write(o.values[0].value).text, written(shown.value)) << row;
    EXPECT_EQ(json_write(o.values[1].value).text, written(shown.limit)) << row;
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


// Logistic growth, P = K P0 / (P0 + (K - P0) e^(-rt)), and the step
// response of a y'' + b y' + c y = 1 from rest, y = 1/c + the free motion
// from -1/c, answered by the procedures (from their limits' digits and a
// bounded transient wherever those decide) beside the same values worked
// out wide from the inputs as typed and shown as the wide digits show them:
// relaxed onto their limits from 1e-13 to 1e-36 of them, and a population
// that has barely left P0.
TEST(NearLimit, LogisticGrowthAndTheStepResponseShowTheWideDigits) {
  const Engine& engine = model_engine();
  std::mt19937_64 rng(18101);
  for (int i = 0; i < 300; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const double P0 = drawn(rng, 1, 1500, digits), r = drawn(rng, 0.05, 2, digits), K = drawn(rng, 100, 5000, digits);
    if (P0 == K) continue;
    const double below = std::uniform_real_distribution<double>(13, 36)(rng);
    const bool leaving = i % 4 == 3;
    const double t = leaving ? std::pow(10.0, -below) * K / std::fabs(K - P0) / r
                             : (std::log(std::fabs(K - P0) / P0) + below * std::log(10.0)) / r;
    GivenInputs in{{"P0", P0}, {"r", r}, {"K", K}, {"t", t}};
    const Outcome o = solve(engine, "logistic_value", in, std::nullopt);
    const std::string row =
        std::to_string(P0) + " " + std::to_string(r) + " " + std::to_string(K) + " " + std::to_string(t);
    ASSERT_EQ(o.outcome, "SOLVED") << row;

    TypedNumbers numbers;
    const TypedNumbersScope scope(numbers);
    const auto q = [](double d) { return *typed_rational(PyValue::from_float(d)); };
    const Rational start = q(P0), capacity = q(K), x = q(r) * q(t);
    const Val wide = told_apart_output(finite_result(Val(leaving ? P0 : K)), {capacity, start}, [&] {
      return wide::relaxation_digits_of(capacity, start, x, [&](const wide::Wide& denominator) {
        return std::optional<wide::Wide>(wide::Wide(capacity * start) / denominator);
      });
    });
    EXPECT_EQ(json_write(o.values[0].value).text, written(wide)) << row;
  }
  for (int i = 0; i < 300; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    // Half with a final value 1/c of a few digits, which the value's own
    // digits beside it settle.
    const double decimals[] = {0.5, 0.25, 2, 4, 5, 8, 1.25, 0.8, 1.6, 6.25};
    const double a = drawn(rng, 0.1, 5, digits), b = drawn(rng, 0.1, 10, digits);
    const double c = i % 2 == 0 ? drawn(rng, 0.1, 10, digits) : decimals[rng() % 10];
    const double disc = b * b - 4 * a * c;
    const double decay = disc <= 0 ? b / (2 * a) : (b - std::sqrt(disc)) / (2 * a);
    const double t = std::uniform_real_distribution<double>(13, 36)(rng) * std::log(10.0) / decay;
    GivenInputs in{{"a", a}, {"b", b}, {"c", c}, {"t", t}};
    const Outcome o = solve(engine, "ode_step_response", in, std::nullopt);
    const std::string row = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(t);
    ASSERT_EQ(o.outcome, "SOLVED") << row;
    ASSERT_EQ(o.values.size(), 2u) << row;

    TypedNumbers numbers;
    const TypedNumbersScope scope(numbers);
    const Val A = a, B = b, C = c, T = t;
    const Val final_value = Val(1.0) / C;
    const WideForcing step{WideForcing::Kind::Polynomial, {Val(1)}, Val(), Val(), false};
    const ValueAndLimit wide = value_and_limit_shown(
        finite_result(final_value), finite_result(final_value), Rational(1) / *typed_rational(PyValue::from_float(c)),
        {}, [&] { return wide_forced_digits(A, B, C, step, 0, 0, T); });
    EXPECT_EQ(json_write(o.values[0].value).text, written(wide.value)) << row;
    EXPECT_EQ(json_write(o.values[1].value).text, written(wide.limit)) << row;
  }
}

// Values beside the limits they approach, through solve, each answer
// against digits worked out independently from the inputs as typed: a value
// and a limit that twelve digits write alike take the digits that tell them
// apart, both of them; mixing_tank's concentration is told from c_in; a
// value whose forty right digits round to a tie just past a count takes a
// digit more; at t = 0 a value is its start as typed.
TEST(NearLimit, ValuesAndTheirLimitsAreWrittenApartAtEveryGap) {
  struct Row {
    const char* key;
    const char* inputs;
    const char* answer;
  };
  const Row cases[] = {
      // -1.00892614998542 beside -1.00892614999478, both -1.00892614999 at
      // twelve digits.
      {"linear_first_order", R"({"a":"3.8348","b":"-3.86903","y0":"0.141042","t":"6.65845"})",
       R"({"y":-1.008926149985,"y_steady":-1.008926149995})"},
      // y 8.3999999999999831 beside 1/c = 8.4000000000000005.
      {"ode_step_response", R"({"a":"0.291121","b":"0.39444898866","c":"0.11904761904761904","t":"71.03791"})",
       R"({"y":8.3999999999998,"final_value":8.4})"},
      // v 9999.9999999999723 beside v_t = 10000.000000000000865.
      {"quadratic_drag_velocity", R"({"m":"40475000.000000007","c":"1.619","g":"4","v0":"9999.999999999901","t":"1565.3"})",
       R"({"v":9999.99999999997,"v_terminal":10000.0})"},
      // The concentration 0.0060475799138850000038, above c_in.
      {"mixing_tank", R"({"V":"3.559596628430468","r":"9","c_in":"0.006047579913885","A0":"0.02152694507162886701015024818","t":"1.7028213409"})",
       R"({"A":0.02152694507162886602,"A_limit":0.0215269450716,"concentration":0.00604757991389})"},
      // y -273.88535031777 beside b/a = -273.88535031847.
      {"linear_first_order", R"({"a":"0.157","b":"-43","y0":"1","t":"170"})",
       R"({"y":-273.8853503178,"y_steady":-273.8853503185})"},
      // The concentration 0.349999...99965000000(0)2: its forty digits
      // round to a tie at 39.
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1398.78601"})",
       R"({"A":41.9999999999999999999999999999999999996,"A_limit":42.0,"concentration":0.3499999999999999999999999999999999999965})"},
      // 1e-42 apart: forty digits write the value alike with its limit,
      // and so do twelve, as the doubles have them too.
      {"linear_first_order", R"({"a":"3.52757","b":"46.7495","y0":"-43.2254","t":"27.5677113"})",
       R"({"y":13.2526073189,"y_steady":13.2526073189})"},
      {"linear_drag_velocity", R"({"m":"61.7","c":"0.937","g":"5.27","v0":"18.1","t":"6291.7651"})",
       R"({"v":347.021344717,"v_terminal":347.021344717})"},
      // Values 1e-8 of half a unit either side of a rounding of their own
      // digits beside a limit of a few digits, which a transient a
      // millionth off would write otherwise: the step response's complex
      // and real roots, a population near K and one that has barely left
      // P0.
      {"ode_step_response", R"({"a":"1","b":"1","c":"2.5","t":"89.43842109327375"})",
       R"({"y":0.40000000000000000001,"final_value":0.4})"},
      {"ode_step_response", R"({"a":"1","b":"1","c":"2.5","t":"89.43842108834028"})",
       R"({"y":0.400000000000000000005,"final_value":0.4})"},
      {"ode_step_response", R"({"a":"1","b":"1","c":"2.5","t":"89.05237038939428"})",
       R"({"y":0.39999999999999999999,"final_value":0.4})"},
      {"ode_step_response", R"({"a":"1","b":"1","c":"2.5","t":"89.05237039266297"})",
       R"({"y":0.399999999999999999995,"final_value":0.4})"},
      {"ode_step_response", R"({"a":"0.5","b":"3","c":"2.5","t":"46.051701849880914"})",
       R"({"y":0.39999999999999999999,"final_value":0.4})"},
      {"ode_step_response", R"({"a":"0.5","b":"3","c":"2.5","t":"46.051701869880915"})",
       R"({"y":0.399999999999999999995,"final_value":0.4})"},
      {"logistic_value", R"({"P0":"20","r":"0.5","K":"800","t":"100.37053425051259"})",
       R"({"P":799.99999999999999999})"},
      {"logistic_value", R"({"P0":"20","r":"0.5","K":"800","t":"5.128205179487179e-20"})",
       R"({"P":20.000000000000000001})"},
      {"logistic_value", R"({"P0":"20","r":"0.5","K":"800","t":"100.3705342905126"})",
       R"({"P":799.999999999999999995})"},
      {"logistic_value", R"({"P0":"20","r":"0.5","K":"800","t":"5.128205076923077e-20"})",
       R"({"P":20.0000000000000000005})"},
      // At t = 0, the start as typed.
      {"linear_drag_velocity", R"({"m":"2","c":"0.5","g":"9.81","v0":"-100.000000000000093146","t":"0"})",
       R"({"v":-100.000000000000093146,"v_terminal":39.24})"},
      {"linear_first_order", R"({"a":"2","b":"6","y0":"0.1234567890123","t":"0"})",
       R"({"y":0.1234567890123,"y_steady":3.0})"},
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"0"})", R"({"T":96.5})"},
      {"logistic_value", R"({"P0":"35.00000000000000000001","r":"0.42","K":"860","t":"0"})",
       R"({"P":35.00000000000000000001})"},
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3.000000000000001","t":"0"})",
       R"({"A":3.000000000000001,"A_limit":42.0,"concentration":0.025})"},
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4.0000000000000000000007","t":"0"})",
       R"({"v":4.0000000000000000000007,"v_terminal":53.9135109844})"},
      // Gaps from 1e-11 to 1e-40 of the limit (the comment), one in each
      // decade for each capability.
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"37.4758369"})",
       R"({"y":5.61643835615,"y_steady":5.61643835616})"},  // 1.9e-12
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"39.7357161"})",
       R"({"y":5.61643835616,"y_steady":5.616438356164})"},  // 3.7e-13
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"41.9998691"})",
       R"({"y":5.61643835616,"y_steady":5.616438356164})"},  // 7e-14
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"46.5958521"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.4e-15
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"48.8578864"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 4.7e-16
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"53.4569319"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 1.6e-17
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"55.7173868"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 3.1e-18
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"57.9824919"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 6e-19
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"62.5790843"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.1e-20
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"64.8406704"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 4e-21
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"69.4364295"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 1.4e-22
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"71.7011425"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.7e-23
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"73.9632642"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 5.1e-24
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"78.5624732"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 1.8e-25
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"80.8218283"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 3.4e-26
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"83.0855313"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 6.6e-27
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"87.6817359"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.3e-28
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"89.9442284"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 4.4e-29
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"94.5396768"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 1.5e-30
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"96.8034609"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.9e-31
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"99.067481"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 5.7e-32
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"103.665025"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2e-33
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"105.926524"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 3.8e-34
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"108.18859"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 7.2e-35
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"112.784983"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.5e-36
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"115.047758"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 4.9e-37
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"119.646163"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 1.7e-38
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"121.908821"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 3.2e-39
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"124.169627"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 6.2e-40
      {"linear_first_order", R"({"a":"0.73","b":"4.1","y0":"-2.5","t":"128.766377"})",
       R"({"y":5.61643835616,"y_steady":5.6164383561644})"},  // 2.2e-41
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"161.935003"})",
       R"({"v":58.8599999999,"v_terminal":58.86})"},  // 1.9e-12
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"171.833274"})",
       R"({"v":58.85999999998,"v_terminal":58.86})"},  // 3.7e-13
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"181.750264"})",
       R"({"v":58.859999999996,"v_terminal":58.86})"},  // 7e-14
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"201.88067"})",
       R"({"v":58.8599999999999,"v_terminal":58.86})"},  // 2.4e-15
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"211.78838"})",
       R"({"v":58.85999999999997,"v_terminal":58.86})"},  // 4.7e-16
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"231.932199"})",
       R"({"v":58.859999999999999,"v_terminal":58.86})"},  // 1.6e-17
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"241.832992"})",
       R"({"v":58.8599999999999998,"v_terminal":58.86})"},  // 3.1e-18
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"251.754152"})",
       R"({"v":58.85999999999999996,"v_terminal":58.86})"},  // 6e-19
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"271.887227"})",
       R"({"v":58.859999999999999999,"v_terminal":58.86})"},  // 2.1e-20
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"281.792974"})",
       R"({"v":58.8599999999999999998,"v_terminal":58.86})"},  // 4e-21
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"301.922399"})",
       R"({"v":58.85999999999999999999,"v_terminal":58.86})"},  // 1.4e-22
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"311.841842"})",
       R"({"v":58.859999999999999999998,"v_terminal":58.86})"},  // 2.7e-23
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"321.749935"})",
       R"({"v":58.8599999999999999999997,"v_terminal":58.86})"},  // 5.1e-24
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"341.89447"})",
       R"({"v":58.85999999999999999999999,"v_terminal":58.86})"},  // 1.8e-25
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"351.790446"})",
       R"({"v":58.859999999999999999999998,"v_terminal":58.86})"},  // 3.4e-26
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"361.705465"})",
       R"({"v":58.8599999999999999999999996,"v_terminal":58.86})"},  // 6.6e-27
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"381.836841"})",
       R"({"v":58.85999999999999999999999999,"v_terminal":58.86})"},  // 2.3e-28
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"391.746558"})",
       R"({"v":58.859999999999999999999999997,"v_terminal":58.86})"},  // 4.4e-29
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"411.874622"})",
       R"({"v":58.8599999999999999999999999999,"v_terminal":58.86})"},  // 1.5e-30
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"421.789996"})",
       R"({"v":58.85999999999999999999999999998,"v_terminal":58.86})"},  // 3e-31
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"431.706405"})",
       R"({"v":58.859999999999999999999999999997,"v_terminal":58.86})"},  // 5.6e-32
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"451.843647"})",
       R"({"v":58.8599999999999999999999999999999,"v_terminal":58.86})"},  // 2e-33
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"461.749015"})",
       R"({"v":58.85999999999999999999999999999998,"v_terminal":58.86})"},  // 3.8e-34
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"471.656861"})",
       R"({"v":58.859999999999999999999999999999996,"v_terminal":58.86})"},  // 7.2e-35
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"491.789064"})",
       R"({"v":58.8599999999999999999999999999999999,"v_terminal":58.86})"},  // 2.5e-36
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"501.700018"})",
       R"({"v":58.85999999999999999999999999999999997,"v_terminal":58.86})"},  // 4.9e-37
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"521.84103"})",
       R"({"v":58.859999999999999999999999999999999999,"v_terminal":58.86})"},  // 1.7e-38
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"531.751472"})",
       R"({"v":58.8599999999999999999999999999999999998,"v_terminal":58.86})"},  // 3.2e-39
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"541.653803"})",
       R"({"v":58.85999999999999999999999999999999999996,"v_terminal":58.86})"},  // 6.2e-40
      {"linear_drag_velocity", R"({"m":"75","c":"12.5","g":"9.81","v0":"0","t":"561.78757"})",
       R"({"v":58.86,"v_terminal":58.86})"},  // 2.2e-41
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"430.640948"})",
       R"({"A":41.9999999999,"A_limit":42.0,"concentration":0.349999999999})"},  // 1.9e-12
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"457.036337"})",
       R"({"A":41.99999999998,"A_limit":42.0,"concentration":0.3499999999999})"},  // 3.7e-13
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"483.481644"})",
       R"({"A":41.999999999997,"A_limit":42.0,"concentration":0.34999999999998})"},  // 7e-14
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"537.162726"})",
       R"({"A":41.9999999999999,"A_limit":42.0,"concentration":0.349999999999999})"},  // 2.4e-15
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"563.583286"})",
       R"({"A":41.99999999999998,"A_limit":42.0,"concentration":0.3499999999999998})"},  // 4.7e-16
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"617.300138"})",
       R"({"A":41.999999999999999,"A_limit":42.0,"concentration":0.34999999999999999})"},  // 1.6e-17
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"643.702251"})",
       R"({"A":41.9999999999999999,"A_limit":42.0,"concentration":0.349999999999999999})"},  // 3.1e-18
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"670.158678"})",
       R"({"A":41.99999999999999997,"A_limit":42.0,"concentration":0.3499999999999999998})"},  // 6e-19
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"723.846877"})",
       R"({"A":41.999999999999999999,"A_limit":42.0,"concentration":0.34999999999999999999})"},  // 2.1e-20
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"750.262204"})",
       R"({"A":41.9999999999999999998,"A_limit":42.0,"concentration":0.349999999999999999999})"},  // 4e-21
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"803.940669"})",
       R"({"A":41.99999999999999999999,"A_limit":42.0,"concentration":0.34999999999999999999995})"},  // 1.4e-22
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"830.392518"})",
       R"({"A":41.999999999999999999999,"A_limit":42.0,"concentration":0.34999999999999999999999})"},  // 2.7e-23
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"856.814099"})",
       R"({"A":41.9999999999999999999998,"A_limit":42.0,"concentration":0.349999999999999999999998})"},  // 5.1e-24
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"910.53286"})",
       R"({"A":41.99999999999999999999999,"A_limit":42.0,"concentration":0.3499999999999999999999999})"},  // 1.8e-25
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"936.922128"})",
       R"({"A":41.999999999999999999999999,"A_limit":42.0,"concentration":0.34999999999999999999999999})"},  // 3.4e-26
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"963.362179"})",
       R"({"A":41.9999999999999999999999997,"A_limit":42.0,"concentration":0.349999999999999999999999998})"},  // 6.6e-27
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1017.04585"})",
       R"({"A":41.99999999999999999999999999,"A_limit":42.0,"concentration":0.3499999999999999999999999999})"},  // 2.3e-28
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1043.47176"})",
       R"({"A":41.999999999999999999999999998,"A_limit":42.0,"concentration":0.34999999999999999999999999998})"},  // 4.4e-29
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1097.1466"})",
       R"({"A":41.9999999999999999999999999999,"A_limit":42.0,"concentration":0.349999999999999999999999999999})"},  // 1.5e-30
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1123.5876"})",
       R"({"A":41.99999999999999999999999999999,"A_limit":42.0,"concentration":0.3499999999999999999999999999999})"},  // 2.9e-31
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1150.03135"})",
       R"({"A":41.999999999999999999999999999998,"A_limit":42.0,"concentration":0.34999999999999999999999999999998})"},  // 5.7e-32
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1203.73066"})",
       R"({"A":41.9999999999999999999999999999999,"A_limit":42.0,"concentration":0.349999999999999999999999999999999})"},  // 2e-33
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1230.14498"})",
       R"({"A":41.99999999999999999999999999999998,"A_limit":42.0,"concentration":0.3499999999999999999999999999999999})"},  // 3.8e-34
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1256.5659"})",
       R"({"A":41.999999999999999999999999999999997,"A_limit":42.0,"concentration":0.34999999999999999999999999999999997})"},  // 7.3e-35
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1310.25178"})",
       R"({"A":41.9999999999999999999999999999999999,"A_limit":42.0,"concentration":0.349999999999999999999999999999999999})"},  // 2.5e-36
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1336.68099"})",
       R"({"A":41.99999999999999999999999999999999998,"A_limit":42.0,"concentration":0.3499999999999999999999999999999999998})"},  // 4.8e-37
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1390.39035"})",
       R"({"A":41.999999999999999999999999999999999999,"A_limit":42.0,"concentration":0.34999999999999999999999999999999999999})"},  // 1.7e-38
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1416.8182"})",
       R"({"A":41.9999999999999999999999999999999999999,"A_limit":42.0,"concentration":0.349999999999999999999999999999999999999})"},  // 3.2e-39
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1443.22441"})",
       R"({"A":41.99999999999999999999999999999999999997,"A_limit":42.0,"concentration":0.3499999999999999999999999999999999999998})"},  // 6.2e-40
      {"mixing_tank", R"({"V":"120","r":"7.5","c_in":"0.35","A0":"3","t":"1496.91446"})",
       R"({"A":42.0,"A_limit":42.0,"concentration":0.35})"},  // 2.2e-41
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"340.368812"})",
       R"({"T":21.30000000004})"},  // 1.9e-12
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"360.244858"})",
       R"({"T":21.30000000001})"},  // 3.6e-13
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"380.158493"})",
       R"({"T":21.300000000001})"},  // 7e-14
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"420.580994"})",
       R"({"T":21.3000000000001})"},  // 2.4e-15
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"440.475994"})",
       R"({"T":21.30000000000001})"},  // 4.7e-16
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"480.92543"})",
       R"({"T":21.3000000000000003})"},  // 1.6e-17
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"500.80654"})",
       R"({"T":21.3000000000000001})"},  // 3.1e-18
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"520.728548"})",
       R"({"T":21.30000000000000001})"},  // 6e-19
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"561.156409"})",
       R"({"T":21.3000000000000000004})"},  // 2.1e-20
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"581.047468"})",
       R"({"T":21.3000000000000000001})"},  // 4e-21
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"621.468"})",
       R"({"T":21.300000000000000000003})"},  // 1.4e-22
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"641.38656"})",
       R"({"T":21.300000000000000000001})"},  // 2.7e-23
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"661.282329"})",
       R"({"T":21.3000000000000000000001})"},  // 5.1e-24
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"701.733203"})",
       R"({"T":21.300000000000000000000004})"},  // 1.8e-25
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"721.60464"})",
       R"({"T":21.300000000000000000000001})"},  // 3.4e-26
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"741.514317"})",
       R"({"T":21.3000000000000000000000001})"},  // 6.6e-27
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"781.938767"})",
       R"({"T":21.300000000000000000000000005})"},  // 2.3e-28
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"801.837797"})",
       R"({"T":21.300000000000000000000000001})"},  // 4.4e-29
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"842.255597"})",
       R"({"T":21.30000000000000000000000000003})"},  // 1.5e-30
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"862.165986"})",
       R"({"T":21.30000000000000000000000000001})"},  // 3e-31
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"882.078453"})",
       R"({"T":21.300000000000000000000000000001})"},  // 5.6e-32
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"922.514683"})",
       R"({"T":21.30000000000000000000000000000004})"},  // 2e-33
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"942.40498"})",
       R"({"T":21.30000000000000000000000000000001})"},  // 3.8e-34
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"962.300252"})",
       R"({"T":21.300000000000000000000000000000002})"},  // 7.3e-35
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1002.72636"})",
       R"({"T":21.3000000000000000000000000000000001})"},  // 2.5e-36
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1022.62788"})",
       R"({"T":21.30000000000000000000000000000000001})"},  // 4.8e-37
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1063.07168"})",
       R"({"T":21.3000000000000000000000000000000000004})"},  // 1.7e-38
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1082.97216"})",
       R"({"T":21.3000000000000000000000000000000000001})"},  // 3.2e-39
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1102.85636"})",
       R"({"T":21.30000000000000000000000000000000000001})"},  // 6.2e-40
      {"newton_cooling_temperature", R"({"T0":"96.5","Ta":"21.3","k":"0.083","t":"1143.28561"})",
       R"({"T":21.3})"},  // 2.2e-41
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"71.7838156"})", R"({"P":859.999999998})"},  // 1.9e-12
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"75.7117009"})", R"({"P":859.9999999997})"},  // 3.6e-13
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"79.6470145"})", R"({"P":859.9999999999})"},  // 7e-14
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"87.6352707"})",
       R"({"P":859.999999999998})"},  // 2.4e-15
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"91.5669017"})",
       R"({"P":859.9999999999996})"},  // 4.7e-16
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"99.5604807"})",
       R"({"P":859.99999999999999})"},  // 1.6e-17
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"103.489367"})",
       R"({"P":859.999999999999997})"},  // 3.1e-18
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"107.426335"})",
       R"({"P":859.999999999999999})"},  // 6e-19
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"115.41565"})",
       R"({"P":859.99999999999999998})"},  // 2.1e-20
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"119.346502"})",
       R"({"P":859.999999999999999997})"},  // 4e-21
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"127.334369"})",
       R"({"P":859.9999999999999999999})"},  // 1.4e-22
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"131.270656"})",
       R"({"P":859.99999999999999999998})"},  // 2.7e-23
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"135.202439"})",
       R"({"P":859.999999999999999999996})"},  // 5.1e-24
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"143.196302"})",
       R"({"P":859.9999999999999999999998})"},  // 1.8e-25
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"147.123277"})",
       R"({"P":859.99999999999999999999997})"},  // 3.4e-26
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"151.057808"})",
       R"({"P":859.99999999999999999999999})"},  // 6.6e-27
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"159.04645"})",
       R"({"P":859.9999999999999999999999998})"},  // 2.3e-28
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"162.978877"})",
       R"({"P":859.99999999999999999999999996})"},  // 4.4e-29
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"170.966204"})",
       R"({"P":859.999999999999999999999999999})"},  // 1.5e-30
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"174.900876"})",
       R"({"P":859.9999999999999999999999999997})"},  // 3e-31
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"178.835959"})",
       R"({"P":859.99999999999999999999999999995})"},  // 5.6e-32
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"186.826928"})",
       R"({"P":859.999999999999999999999999999998})"},  // 2e-33
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"190.75763"})",
       R"({"P":859.9999999999999999999999999999997})"},  // 3.8e-34
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"194.689315"})",
       R"({"P":859.9999999999999999999999999999999})"},  // 7.2e-35
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"202.678284"})",
       R"({"P":859.999999999999999999999999999999998})"},  // 2.5e-36
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"206.611203"})",
       R"({"P":859.9999999999999999999999999999999996})"},  // 4.8e-37
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"214.603667"})",
       R"({"P":859.99999999999999999999999999999999999})"},  // 1.7e-38
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"218.536382"})",
       R"({"P":859.999999999999999999999999999999999997})"},  // 3.2e-39
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"222.465879"})",
       R"({"P":859.9999999999999999999999999999999999995})"},  // 6.2e-40
      {"logistic_value", R"({"P0":"35","r":"0.42","K":"860","t":"230.455469"})", R"({"P":860.0})"},  // 2.2e-41
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"75.659329"})",
       R"({"v":53.9135109843,"v_terminal":53.9135109844})"},  // 1.9e-12
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"80.1925479"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3.7e-13
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"84.73434"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 7e-14
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"93.9536812"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2.4e-15
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"98.4912232"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 4.7e-16
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"107.716707"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 1.6e-17
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"112.251081"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3.1e-18
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"116.794783"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 6e-19
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"126.015347"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2.1e-20
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"130.55199"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 4e-21
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"139.770882"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 1.4e-22
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"144.313797"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2.7e-23
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"148.851514"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 5.1e-24
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"158.077327"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 1.8e-25
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"162.609494"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3.4e-26
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"167.150384"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 6.6e-27
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"176.370169"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2.3e-28
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"180.908631"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 4.4e-29
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"190.126899"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 1.5e-30
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"194.667951"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3e-31
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"199.209477"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 5.6e-32
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"208.431949"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2e-33
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"212.968418"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3.8e-34
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"217.506022"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 7.3e-35
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"226.726187"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 2.5e-36
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"231.265215"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 4.8e-37
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"240.489413"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 1.7e-38
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"245.028206"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 3.2e-39
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"249.563285"})",
       R"({"v":53.9135109844,"v_terminal":53.91351098442})"},  // 6.2e-40
      {"quadratic_drag_velocity", R"({"m":"80","c":"0.27","g":"9.81","v0":"4","t":"258.784165"})",
       R"({"v":53.9135109844,"v_terminal":53.9135109844})"},  // 2.2e-41
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"36.8700987"})",
       R"({"y":0.2702702702698,"final_value":0.2702702702703})"},  // 1.8e-12
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"39.1263019"})",
       R"({"y":0.2702702702704,"final_value":0.27027027027})"},  // 3.5e-13
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"41.3842198"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 6.8e-14
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"45.9299817"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 2.4e-15
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"48.1884503"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 4.5e-16
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"52.7253723"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 1.6e-17
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"54.9858961"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 3.1e-18
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"57.2466114"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 5.9e-19
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"61.7729115"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 2.1e-20
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"64.0359175"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 4e-21
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"68.5470484"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 1.5e-22
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"70.8124139"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 2.8e-23
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"73.0780825"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 5.3e-24
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"77.5708168"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 2e-25
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"79.8431093"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 3.8e-26
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"82.1109274"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 7.2e-27
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"86.5874674"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 2.8e-28
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"88.8611307"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 5.2e-29
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"93.3100218"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 2.1e-30
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"95.5875101"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 3.9e-31
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"97.8634253"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 7.2e-32
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"102.278988"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 3e-33
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"104.567408"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 5.5e-34
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"106.852386"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 1e-34
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"111.239806"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 4.2e-36
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"113.53128"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 7.8e-37
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"117.863096"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 3.2e-38
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"120.164767"})",
       R"({"y":0.2702702702703,"final_value":0.27027027027})"},  // 6e-39
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"122.471105"})",
       R"({"y":0.27027027027,"final_value":0.2702702702703})"},  // 1.1e-39
      {"ode_step_response", R"({"a":"1.5","b":"2.2","c":"3.7","t":"126.770267"})",
       R"({"y":0.27027027027,"final_value":0.27027027027})"},  // 4.5e-41
  };
  for (const Row& row : cases)
    EXPECT_EQ(answertest::answer_text(row.key, row.inputs), std::string("SOLVED ") + row.answer)
        << row.key << " " << row.inputs;
}

}  // namespace
}  // namespace vq
