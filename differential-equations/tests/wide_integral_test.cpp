// The sums of typed functions' values and integrals worked out first in
// doubles with a bound of their rounding: where the doubles settle a sum they
// show the digits the wide sum shows, and where its terms cancel, or its
// value lies within the bound of a boundary of its twelfth digit, they leave
// it to the wide sum.
#include "procedures/numerical/wide_integral.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/typed_numbers.h"
#include "procedures/toolkit.h"
#include "symbolic/symread.h"

namespace vq {
namespace wide_integral_test {

const std::string kNames[] = {"t"};

TrackedProgram program(const char* text) {
  const SymTextResult e = read_math_text(text, kNames);
  EXPECT_TRUE(e.ok()) << text;
  std::optional<TrackedProgram> p = tracked_program(*e, kNames);
  EXPECT_TRUE(p.has_value()) << text;
  return *p;
}

Rational q(const char* text) {
  const std::optional<Rational> r = typed_text_value(text);
  EXPECT_TRUE(r.has_value()) << text;
  return *r;
}

// The value an answer shows.
double shown(double v) { return finite_result(Val(v)).value().as_float(); }

// Integrals of f(u), or of the convolution f(u) g(t - u), over [from, to],
// and halves of f at two points, each worked out in doubles and wide.
TEST(WideIntegral, TheDoublesShowTheWideSumsDigitsOrLeaveTheSumToIt) {
  const struct {
    const char *f, *g, *from, *to, *a, *b;
    bool in_doubles;
    const char* label;
  } rows[] = {
      {"exp(-t)", "sin(t)", "0", "2", nullptr, nullptr, true, "the worked convolution, 0.730389773305"},
      {"t^2 - 0.236", "sqrt(t + 0.061)", "0", "10.3003", nullptr, nullptr, true,
       "g's branch point next to the end: settled once the panels there are halved"},
      {"exp(-t)*sin(3*t)", nullptr, "0", "10", nullptr, nullptr, true, "a decaying sine over five turns"},
      {"1", nullptr, "0", "1", nullptr, nullptr, true, "exactly 1: shown as 1.0 from either side of it"},
      {"0.99999999999996", nullptr, "0", "1", nullptr, nullptr, true, "below 1, shown as 1.0"},
      {"0", nullptr, "0", "3", "1", "2", true, "terms that are all exactly 0 sum to 0"},
      {"0.1234567890125", nullptr, "0", "1", nullptr, nullptr, false, "on the half unit of the twelfth digit"},
      {"0.123456789012501", nullptr, "0", "1", nullptr, nullptr, false,
       "1e-15 beside it, within the wide sum's own allowance"},
      {"0.12345678901251", nullptr, "0", "1", nullptr, nullptr, true, "1e-14 beside it, beyond the bound"},
      {"sin(t)", nullptr, "0", "6.283185307179586", nullptr, nullptr, false, "a whole turn: 0 to 1e-16"},
      {"1 - cos(t)", nullptr, "0", "0.001", nullptr, nullptr, false, "1 - cos t cancels in doubles next to 0"},
      {"sin(t)", "cos(t)", "0", "3.14159", nullptr, nullptr, false, "t sin t / 2 next to pi: 4e-6 of 1"},
      {"sin(t)", nullptr, "0", "0", "-0.5", "0.5", false, "the halves of an odd f cancel exactly"},
      {"sin(t)", nullptr, "0", "0", "1", "2", true, "f at two points"},
      {"5e-324", nullptr, "0", "0", "1", "2", false,
       "halves of the smallest double round to 0 in doubles: their rounding is no exact 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const TrackedProgram f = program(row.f);
    const std::optional<TrackedProgram> g = row.g ? std::optional<TrackedProgram>(program(row.g)) : std::nullopt;
    WideIntegral integral;
    integral.from = q(row.from);
    integral.to = q(row.to);
    integral.weight = Rational(1);
    integral.factors = {{&f, Rational(0), false}};
    if (g) integral.factors.push_back({&*g, integral.to, true});
    integral.rate = 1.0;
    std::vector<WidePoint> points;
    if (row.a) {
      points.push_back({&f, {q(row.a)}, Rational(1) / Rational(2)});
      points.push_back({&f, {q(row.b)}, Rational(1) / Rational(2)});
    }
    const WideSum wide = settled_wide_sum(points, integral, kMostIntegralWork);
    ASSERT_EQ(wide.outcome, WideSumOutcome::Settled);
    const std::optional<double> doubles = sum_in_doubles(points, integral, kMostIntegralWork);
    EXPECT_EQ(doubles.has_value(), row.in_doubles);
    if (doubles) {
      EXPECT_EQ(shown(*doubles), shown(wide.value)) << *doubles << " against " << wide.value;
    }
  }
}

}  // namespace wide_integral_test
}  // namespace vq
