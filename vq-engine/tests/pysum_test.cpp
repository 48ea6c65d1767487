#include "series/pysum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "py/text.h"
#include "test_values.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"

namespace vq {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

SymExpr parse(const char* text) {
  static const std::vector<std::string> names = {"n", "x"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : sym_nan();
}

// summation(term, (n, start, oo)) as a user sees it: the printed value or
// the error in its debug form.
std::string sum_of(const SymExpr& term, int64_t start) {
  const std::vector<PyValue> args = {
      sym_expr_value(term),
      make_tuple({make_str("n"), make_int(start), make_float(kInf)}),
  };
  PyResult r = sympy_call("summation", args);
  return r.ok() ? py_repr(r.value()) : r.error().debug_text();
}
std::string sum_from(const char* term, int64_t start) { return sum_of(parse(term), start); }

std::string reason(const char* text) { return "Unsupported(\"summation: " + std::string(text) + "\")"; }

// Sums of a closed form: exact rationals, multiples of pi**k and logarithms;
// constants known only numerically as the rationals of their doubles.
TEST(Summation, ClosedForms) {
  struct Case {
    const char* term;
    int64_t start;
    const char* expected;
  } cases[] = {
      {"1/n**2", 1, "pi**2/6"},
      {"1/n**2", 2, "pi**2/6 - 1"},
      {"1/(n*(n+1))", 1, "1"},
      {"1/(n**2 - 1/4)", 1, "2"},
      {"1/(n+1/3) - 1/(n+4/3)", 0, "3"},
      {"1/(n*(n+2))", 1, "3/4"},
      {"1/n**4", 2, "pi**4/90 - 1"},
      {"1/(n+1/2)**2", 0, "pi**2/2"},
      {"(-1)**n/n", 1, "-log(2)"},
      {"(-1)**n/n", 2, "-log(2) + 1"},
      {"(-1)**n/n**2", 1, "-pi**2/12"},
      {"(1/2)**n/n", 1, "-log(1/2)"},
      {"(1/2)**n", 0, "2"},
      {"n*(1/2)**n", 0, "2"},
      {"3*2**(n+1)*(1/4)**n", 0, "12"},
      {"1/n**3", 1, "6010284515797971/5000000000000000"},  // the nearest double to zeta(3)
      {"n**(-3/2)", 1, "13061876743427443/5000000000000000"},
      {"n**(-3/2)", 3, "12588219580922149/10000000000000000"},
      {"0", 1, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_from(c.term, c.start), c.expected) << c.term << " from " << c.start;
}

TEST(Summation, DivergentAndUndetermined) {
  struct Case {
    const char* term;
    int64_t start;
    const char* expected;
  } cases[] = {
      {"1/n", 1, "zoo"},
      {"n/(n+1)", 1, "zoo"},
      {"1/(n-3)", 1, "zoo"},
      {"2**n/n", 1, "zoo"},
      {"(-3)**n/n**2", 1, "zoo"},
      {"(-1)**n", 1, "zoo"},
      {"1/sqrt(n)", 1, "zoo"},
      {"n**(-3/2)", 0, "zoo"},
      {"1/n - 1/(n+1/2)", 1, "nan"},
      // The pole at 0 lies in the range, so the terms are not all finite.
      {"1/n - 1/(n+1/2)", 0, "zoo"},
      // An undetermined group wins over a divergent one wherever it stands.
      {"2**n + 1/n - 1/(n+1/2)", 1, "nan"},
      {"1/n - 1/(n+1/2) + 2**n", 1, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_from(c.term, c.start), c.expected) << c.term << " from " << c.start;
}

// (1/2)**n + (1/3)**n + ... + (1/(count + 1))**n, beyond what the text
// reader takes.
SymExpr many_ratios(int count) {
  std::vector<SymExpr> terms;
  for (int k = 1; k <= count; ++k)
    terms.push_back(sym_pow(sym_number(Rational(BigInt(1), BigInt(k + 1))), sym_symbol("n")));
  return sym_add(std::move(terms));
}

TEST(Summation, Reasons) {
  const SymExpr n = sym_symbol("n");
  struct Case {
    SymExpr term;
    int64_t start;
    std::string expected;
  } cases[] = {
      {parse("(1/2)**n/n**2"), 1, reason("a geometric term over a squared factor (a polylogarithm)")},
      {parse("(1/2)**n/(n+1/2)"), 0, reason("a pole that is not an integer, under a geometric term")},
      {parse("1/(n**2+1)"), 1, reason("a denominator with complex roots")},
      {parse("1/(n**2-2)"), 1, reason("a denominator with irrational roots")},
      {sym_div(sym_pow(n, sym_int(25)), sym_add({sym_pow(n, sym_int(26)), sym_int(1)})), 1,
       reason("a term of too high a degree")},
      {parse("2**(n/2)"), 1, reason("a power of the index whose exponent is not a n + c with integers a, c")},
      {parse("2**(65*n)"), 1, reason("an exponent coefficient too large")},
      {parse("2**(n+4097)"), 1, reason("an exponent coefficient too large")},
      {parse("0**n"), 1, reason("a power of the index with this base")},
      {parse("x**n"), 1, reason("a power of the index with a base that is not rational")},
      {parse("n**n"), 1, reason("a power of the index with a base that is not rational")},
      {parse("n**(-3/2)*2**n"), 1, reason("a term that is not a rational function times a geometric factor")},
      {parse("exp(n)"), 1, reason("a term that is not a rational function times a geometric factor")},
      {many_ratios(65), 0, reason("too many terms")},
      {many_ratios(64), 0, "9030402855536507371052486939/131362987122535807501262400"},
      {parse("1/n**2"), 100001, reason("a starting index too large")},
      {parse("1/n**2"), -100001, reason("a starting index too large")},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_of(c.term, c.start), c.expected) << sym_display(c.term) << " from " << c.start;
  EXPECT_TRUE(sum_from("1/n**2", 100000).starts_with("pi**2/6 - ")) << "the largest start";
}

// The finite correction before the start grows past its bound.
TEST(Summation, CorrectionBound) {
  EXPECT_EQ(sum_from("1/n**4", 100000), reason("a finite correction too large to hold exactly"));
}

TEST(Summation, Entry) {
  auto call = [](std::vector<PyValue> args) {
    PyResult r = sympy_call("summation", args);
    return r.ok() ? py_repr(r.value()) : r.error().debug_text();
  };
  const PyValue term = sym_expr_value(parse("1/n**2"));
  EXPECT_EQ(call({}), "Type(\"summation() missing its limits\")");
  EXPECT_EQ(call({term}), "Type(\"summation() missing its limits\")");
  EXPECT_EQ(call({term, make_tuple({make_str("n"), make_int(1), make_int(10)})}),
            "Unsupported(\"summation other than up to infinity\")");
  for (const PyValue& start : {make_float(1.0), make_bool(true), make_integer(BigInt::pow2(70))})
    EXPECT_EQ(call({term, make_tuple({make_str("n"), start, make_float(kInf)})}),
              "Unsupported(\"summation from a start that is not an int\")");
}

std::string groups_text(const char* term) {
  PyResultOf<std::vector<GeometricGroup>> r = geometric_groups(parse(term), "n");
  if (!r.ok()) return r.error().debug_text();
  std::string out;
  for (const GeometricGroup& g : r.value())
    out += (out.empty() ? "" : "; ") + g.ratio.to_string() + ": " + sym_display(g.coefficient);
  return out;
}

TEST(SummationTerms, GeometricGroups) {
  EXPECT_EQ(groups_text("2**n/n**2"), "2: n**(-2)");
  EXPECT_EQ(groups_text("3*2**(n+1)"), "2: 6");
  EXPECT_EQ(groups_text("(1/2)**n + 1/n**2"), "1/2: 1; 1: n**(-2)");
  EXPECT_EQ(groups_text("2**n + 3*2**n"), "2: 4");
  EXPECT_EQ(groups_text("sqrt(2)*exp(n)"), "1: sqrt(2)*exp(n)");
}

TEST(SummationTerms, ExactPowers) {
  EXPECT_TRUE(rational_pow_i64(Rational(2), 1333333).ok());
  EXPECT_EQ(rational_pow_i64(Rational(2), 1333334).error().debug_text(),
            reason("a power too large to hold exactly"));
  EXPECT_EQ(rational_pow_i64(Rational(0), -1).error().debug_text(), reason("zero to a negative power"));
  EXPECT_EQ(rational_pow_i64(Rational(BigInt(1), BigInt(2)), -3).value(), Rational(8));
  EXPECT_EQ(rational_pow_i64(Rational(0), 0).value(), Rational(1));
  EXPECT_EQ(rational_size_bits(Rational(2)), 3u);
}

TEST(SummationTerms, Quotients) {
  EXPECT_EQ(quotient_f64(Rational(BigInt(1), BigInt(3))), 0.3333333333333333);
  EXPECT_EQ(quotient_f64(Rational(BigInt(-7), BigInt(2))), -3.5);
  // Rounded from the top 64 bits with the lower bits as a sticky bit: 2**64
  // + 2**11 + 1 lies just above the midpoint 2**64 + 2**11 and rounds up.
  const BigInt above_half = BigInt::pow2(64) + BigInt::pow2(11) + BigInt(1);
  EXPECT_EQ(quotient_f64(Rational(above_half)), std::ldexp(1.0, 64) + std::ldexp(1.0, 12));
  const BigInt at_half = BigInt::pow2(64) + BigInt::pow2(11);
  EXPECT_EQ(quotient_f64(Rational(at_half)), std::ldexp(1.0, 64));
  const BigInt big = BigInt::pow2(1100) + BigInt(1);
  EXPECT_TRUE(std::isnan(quotient_f64(Rational(big, BigInt::pow2(1100)))));
  EXPECT_EQ(quotient_f64(Rational(big)), kInf);
}

TEST(SummationZeta, SpecialValues) {
  const std::vector<Rational> B = bernoulli_numbers(12);
  ASSERT_EQ(B.size(), 13u);
  EXPECT_EQ(B[1].to_string(), "-1/2");
  EXPECT_EQ(B[2].to_string(), "1/6");
  EXPECT_EQ(B[12].to_string(), "-691/2730");
  for (size_t k = 3; k <= 11; k += 2) EXPECT_TRUE(B[k].is_zero()) << k;
  const std::array<double, 6> w = euler_maclaurin_weights();
  EXPECT_EQ(w[0], 1.0 / 12);
  EXPECT_EQ(w[1], -1.0 / 720);
  EXPECT_EQ(w[2], 1.0 / 30240);
  EXPECT_LE(testval::ulps_between(digamma_f64(1.0), -0.5772156649015329), 4);
  EXPECT_LE(testval::ulps_between(hurwitz_zeta_f64(2.0, 1.0), 1.6449340668482264), 4);
  EXPECT_EQ(float_to_exact(0.1).value().to_string(), "1/10");
  EXPECT_EQ(float_to_exact(kInf).error().debug_text(), reason("a value that is not finite"));

  SumAccumulator acc;
  ASSERT_TRUE(add_zeta_value(acc, 2, Rational(1)).ok());
  ASSERT_TRUE(add_zeta_value(acc, 4, Rational(3)).ok());
  ASSERT_TRUE(add_zeta_value(acc, 2, Rational(1)).ok());
  ASSERT_EQ(acc.pi_terms.size(), 2u);
  EXPECT_EQ(acc.pi_terms[0].first, 2);
  EXPECT_EQ(acc.pi_terms[0].second.to_string(), "1/3");
  EXPECT_EQ(acc.pi_terms[1].second.to_string(), "1/30");
  ASSERT_TRUE(add_zeta_value(acc, 3, Rational(1)).ok());
  EXPECT_EQ(acc.constant.to_string(), "6010284515797971/5000000000000000");  // zeta(3), the nearest double
}

}  // namespace
}  // namespace vq
