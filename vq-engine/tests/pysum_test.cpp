#include "series/pysum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "py/text.h"
#include "test_values.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"
#include "thread_cpu.h"
#include "xorshift.h"

namespace vq {
namespace pysum_test {

constexpr double kInf = std::numeric_limits<double>::infinity();

SymExpr parse(const char* text) {
  static const std::vector<std::string> names = {"n", "x"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : sym_nan();
}

// summation(term, (n, start, oo)).
PyResult summation(const SymExpr& term, int64_t start) {
  const std::vector<PyValue> args = {
      sym_expr_value(term),
      make_tuple({make_str("n"), make_int(start), make_float(kInf)}),
  };
  return sympy_call("summation", args);
}

// The sum as a user sees it: the printed value or the error in its debug
// form.
std::string sum_of(const SymExpr& term, int64_t start) {
  PyResult r = summation(term, start);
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
      // Nothing cancels: the Hurwitz zeta and digamma values as their doubles.
      {"1/(n+1/3)**2", 0, "5047798562713547/500000000000000"},
      {"(-1)**n/(n+1/2)", 3, "-16253700653843667/100000000000000000"},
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
      // The sum is 9 zeta(2) - 9 zeta(2): no precision settles its sign.
      {parse("1/(n+1/3)**2 + 1/(n+2/3)**2 - 8/(n+1)**2"), 0, reason("a sum whose constants cancel beyond 2048 bits")},
      {parse("1/n**2"), 100001, reason("a starting index too large")},
      {parse("1/n**2"), -100001, reason("a starting index too large")},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_of(c.term, c.start), c.expected) << sym_display(c.term) << " from " << c.start;
  EXPECT_TRUE(sum_from("1/n**2", 100000).starts_with("pi**2/6 - ")) << "the largest start";
}

// Where the constants known only numerically cancel, against each other
// (partial fractions with large coefficients), against the exact first
// terms or the pi and log terms, or inside the formula of their doubles,
// the answer's exact value still agrees with the sum to double precision.
TEST(Summation, CancellingConstantsKeepRightDigits) {
  struct Case {
    const char* term;
    int64_t start;
    const char* sum;  // to 25 digits
  } cases[] = {
      {"(-1)**n/((n+1/2)**5*(n+2/3)**5)", 1, "-1.016671913300191727656842e-2"},
      {"(-1)**n/((n+1/2)**5*(n+2/3)**5)", 5, "-2.870322601251386869758635e-8"},
      {"(-1)**n/((n+2/3)**3*(n+1/2)**3)", 10, "4.528776221517603926410860e-7"},
      {"(-1)**n/((n+1/3)**5*(n+1/2)**4)", 9, "-1.244595463688360479928467e-9"},
      {"(-1)**n/((n+3/4)**3*(n+2/3)**5)", 6, "1.874933019551184434945593e-7"},
      {"1/((n+1/6)**5*(n+7/6)**5)", 10, "9.330720453653073755822238e-11"},
      {"1/n**3", 10, "5.524917485401033731051875e-3"},
      {"n**(-3/2)", 1000, "6.326136854451492729058659e-2"},
      {"(-1)**n/(n**3*(n+1)**2)", 10, "5.097308218314821589180786e-6"},
      {"1/((n+1/2)**3*(n+3/2)**4)", 6, "2.019053857666706955932308e-6"},
      {"(-1)**n/(n+1/6)", 2, "2.797734996354894239130690e-1"},
      {"(-1)**n/(n+1/2)", 100000, "4.999999999875000000015625e-6"},
  };
  auto no_names = [](std::string_view) -> const MpFloat* { return nullptr; };
  for (const Case& c : cases) {
    const std::string where = std::string(c.term) + " from " + std::to_string(c.start);
    const PyResult got = summation(parse(c.term), c.start);
    ASSERT_TRUE(got.ok()) << where << ": " << got.error().debug_text();
    // The answer's value at 256 bits; the summation itself ran in double mode.
    const testval::PrecisionScope scope(256);
    const MpEvalResult<MpFloat> value = mpf_eval(value_sym(got.value()), no_names, 256);
    ASSERT_TRUE(value.ok()) << where;
    const MpFloat sum = mpfloat_from_decimal(c.sum, 256);
    MpFloat error(256);
    mpfr_sub(error.raw(), value->raw(), sum.raw(), MPFR_RNDN);
    mpfr_div(error.raw(), error.raw(), sum.raw(), MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(error.raw(), MPFR_RNDN)), 1e-16)
        << where << " gave " << sym_display(value_sym(got.value()));
  }
}

// The finite correction before the start grows past its bound.
TEST(Summation, CorrectionBound) {
  EXPECT_EQ(sum_from("1/n**4", 100000), reason("a finite correction too large to hold exactly"));
  EXPECT_EQ(sum_from("1/(n+1/2)**2", 100000), reason("a finite correction too large to hold exactly"));
  EXPECT_EQ(sum_from("(n+1)/n**4", 100000), reason("a finite correction too large to hold exactly"));
  // The powers of the ratio's denominator alone are too many.
  EXPECT_EQ(sum_from("(99999/100000)**n/n", 100000), reason("a finite correction too large to hold exactly"));
}

// ---- Exact corrections ----

// A run added one term at a time with its checks: the behaviour that
// add_corrections keeps.
PyStatus add_term_by_term(SumAccumulator& acc, const CorrectionRun& run) {
  for (int64_t s = run.first; s <= run.last; ++s) {
    const Rational p = VQ_TRY(rational_pow_i64(run.ratio, s));
    if (run.check_power && rational_size_bits(p) > 4000000)
      return summation_unsupported("a power too large to hold exactly");
    const Rational w(run.P + run.Q * BigInt(s));
    for (const auto& [j, C] : run.parts) {
      const Rational term = C * p / VQ_TRY(rational_pow_i64(w, j));
      acc.constant += run.alternate && s % 2 != 0 ? -term : term;
      if (run.checked) VQ_TRY(check_correction_size(acc.constant));
    }
  }
  return Unit{};
}

CorrectionRun make_run(std::vector<std::pair<int64_t, Rational>> parts, int64_t P, int64_t Q, int64_t first,
                       int64_t last) {
  CorrectionRun run;
  run.parts = std::move(parts);
  run.P = BigInt(P);
  run.Q = BigInt(Q);
  run.first = first;
  run.last = last;
  return run;
}

std::string outcome(const PyStatus& status, SumAccumulator& acc) {
  if (!status.ok()) return status.error().debug_text();
  settle_corrections(acc);
  return acc.constant.to_string();
}

// 1/p**k for a prime p that divides no term below: a constant of about the
// given size, whose denominator the profile knows only by its size.
Rational constant_of_size(uint64_t bits) {
  const auto k = static_cast<uint64_t>(static_cast<double>(bits) / std::log2(1000003.0));
  return Rational(BigInt(1), BigInt::pow(BigInt(1000003), k));
}

// Runs formed over common denominators give the value and the outcome of
// adding their terms one at a time, also where the checks start to fail in
// the middle of a run.
TEST(SummationCorrections, AgreeWithTermByTerm) {
  const Rational third(BigInt(1), BigInt(3));
  struct Case {
    std::string label;
    CorrectionRun run;
    Rational start;  // the constant before the run
  };
  std::vector<Case> cases;
  cases.push_back({"1/k**2, k < 5000", make_run({{2, Rational(-1)}}, 0, 1, 1, 4999), Rational(0)});
  cases.push_back({"3/(3k + 1) from a constant", make_run({{1, Rational(3)}}, 1, 3, 0, 2999), third});
  cases.push_back({"negative offsets, three orders",
                   make_run({{1, Rational(2)}, {2, Rational(0)}, {3, -third}}, -7001, 3, 0, 2300), Rational(5)});
  cases.push_back({"half-integers", make_run({{4, Rational(-16)}}, 1, 2, 0, 1999), Rational(0)});
  CorrectionRun alternating = make_run({{2, Rational(-1)}}, 0, 1, 1, 4000);
  alternating.alternate = true;
  cases.push_back({"alternating", alternating, Rational(0)});
  CorrectionRun geometric = make_run({{1, Rational(-2)}}, 0, 1, 1, 3000);
  geometric.ratio = Rational(BigInt(-2), BigInt(3));
  geometric.check_power = true;
  cases.push_back({"geometric", geometric, Rational(BigInt(1), BigInt(7))});
  CorrectionRun unchecked = make_run({{1, Rational(1)}, {2, Rational(1)}}, -4001, 2, 0, 2000);
  unchecked.checked = false;
  cases.push_back({"unchecked", unchecked, Rational(0)});
  cases.push_back({"short", make_run({{3, Rational(1)}}, 0, 1, 1, 20), Rational(1)});
  cases.push_back({"empty", make_run({{3, Rational(1)}}, 0, 1, 1, 0), Rational(1)});
  // Near the bound: 300 terms add some 14,000 bits to a constant just
  // below it, so that the first check to fail moves through the run.
  for (uint64_t below : {20000, 14000, 9000, 5000, 1000, 0}) {
    const Rational start = constant_of_size(1000000 - below);
    cases.push_back({"1/k**24 within " + std::to_string(below), make_run({{24, Rational(-1)}}, 0, 1, 1, 300), start});
    CorrectionRun mixed = make_run({{1, third}, {6, Rational(7)}, {12, Rational(-1)}}, 1, 2, 0, 300);
    mixed.alternate = true;
    cases.push_back({"alternating half-integers within " + std::to_string(below), mixed, start});
    CorrectionRun powers = make_run({{1, Rational(-1)}}, 0, 1, 1, 300);
    powers.ratio = Rational(BigInt(1), BigInt::pow2(40));
    powers.check_power = true;
    cases.push_back({"powers of 2**-40 within " + std::to_string(below), powers, start});
  }
  for (Case& c : cases) {
    SumAccumulator fast, slow;
    fast.constant = c.start;
    slow.constant = c.start;
    const PyStatus a = add_corrections(fast, c.run);
    const PyStatus b = add_term_by_term(slow, c.run);
    EXPECT_EQ(outcome(a, fast), outcome(b, slow)) << c.label;
  }
}

// A constant built by corrections is known to the profile factor by
// factor: later runs over shared and new factors are bounded tightly and
// still checked to the term.
TEST(SummationCorrections, TheProfileFollowsTheConstant) {
  // About 968,000 bits: the sum of 1/k**24 for k < 14000.
  SumAccumulator built;
  ASSERT_TRUE(add_corrections(built, make_run({{24, Rational(-1)}}, 0, 1, 1, 13999)).ok());
  settle_corrections(built);
  const uint64_t size = rational_size_bits(built.constant);
  ASSERT_GT(size, 900000u);
  ASSERT_LT(size, 1000000u);
  // 1/(k + 13999)**24: new primes past 14,000 make the denominator grow
  // until the bound is passed somewhere in the longer runs; 1/k**23 adds
  // no new factor at all.
  for (int64_t terms : {50, 400, 800, 1200}) {
    SumAccumulator fast = built, slow = built;
    const CorrectionRun run = make_run({{24, Rational(1)}}, 13999, 1, 1, terms);
    const PyStatus a = add_corrections(fast, run);
    const PyStatus b = add_term_by_term(slow, run);
    EXPECT_EQ(outcome(a, fast), outcome(b, slow)) << terms << " terms";
  }
  SumAccumulator fast = built, slow = built;
  const CorrectionRun run = make_run({{23, Rational(-1)}}, 0, 1, 1, 1500);
  const PyStatus a = add_corrections(fast, run);
  const PyStatus b = add_term_by_term(slow, run);
  EXPECT_EQ(outcome(a, fast), outcome(b, slow));
}

// ---- Bounded work on short random sums ----

// A short term: a rational function of n with rational roots, perhaps
// alternating or geometric, from a start up to the largest allowed.
std::string random_term(Xorshift& r) {
  static const char* const shifts[] = {"n", "(n+1)", "(n+1/2)", "(n-1/3)", "(n+7)", "(n-99999/2)", "(n+2/3)"};
  static const char* const factors[] = {"", "(-1)**n*", "(1/2)**n*", "(-2/3)**n*", "(3/4)**n*"};
  // Every draw is a statement of its own: the operands of one expression
  // are evaluated in an order each compiler chooses.
  auto power = [&] {
    const int j = 1 + r.below(5);
    const char* shift = shifts[r.below(7)];
    return std::string(shift) + (j > 1 ? "**" + std::to_string(j) : "");
  };
  const char* factor = factors[r.below(5)];
  const std::string first = power();
  std::string term = std::string(factor) + "1/" + first;
  switch (r.below(4)) {
    case 0: {
      const std::string second = power();
      term += " - 1/" + second;
      break;
    }
    case 1: {
      const char* other_factor = factors[r.below(5)];
      const std::string left = power();
      const std::string right = power();
      term = std::string(other_factor) + "1/(" + left + "*" + right + ")";
      break;
    }
    default:
      break;
  }
  return term;
}

// The sum of the first 4000 terms, and the change over the last half of
// them: a converging sum lies within a few such changes of the first.
std::optional<std::pair<double, double>> partial_sums(const SymExpr& term, int64_t start) {
  double total = 0, half = 0;
  for (int64_t n = start; n < start + 4000; ++n) {
    auto lookup = [n](std::string_view) -> std::optional<double> { return static_cast<double>(n); };
    const BasicResult<double, EvalError> t = sym_eval_f64(term, lookup);
    if (!t.ok() || !std::isfinite(t.value())) return std::nullopt;
    total += t.value();
    if (n == start + 1999) half = total;
  }
  return std::pair<double, double>(total, total - half);
}

// Every summation of a short term answers or refuses within half a second
// of CPU time; small starts answer near the partial sums.
TEST(SummationBounds, RandomShortTerms) {
  static const int64_t starts[] = {0, 1, 2, 10, 1000, 20000, 60000, 86000, 99999, 100000};
  Xorshift r{20240611};
  const double time_bound = scaled_time_bound(0.5);
  double worst_time = 0;
  std::string worst;
  for (int i = 0; i < 300; ++i) {
    const std::string text = random_term(r);
    ASSERT_LE(text.size(), 60u);
    const int64_t start = starts[r.below(10)];
    const SymExpr term = parse(text.c_str());
    const double t0 = thread_cpu_seconds();
    const std::vector<PyValue> args = {sym_expr_value(term),
                                       make_tuple({make_str("n"), make_int(start), make_float(kInf)})};
    const PyResult got = sympy_call("summation", args);
    const double seconds = thread_cpu_seconds() - t0;
    const std::string where = text + " from " + std::to_string(start);
    if (seconds > worst_time) {
      worst_time = seconds;
      worst = where;
    }
    EXPECT_LE(seconds, time_bound) << where;
    // The partial sums check small starts, and only terms whose poles lie
    // among the first terms.
    if (!got.ok() || start > 10 || text.find("99999") != std::string::npos) continue;
    const SymExpr value = value_sym(got.value());
    const BasicResult<double, EvalError> v = sym_eval_f64(value, no_variables);
    const std::optional<std::pair<double, double>> partial = partial_sums(term, start);
    if (!v.ok() || !partial || value.is(SymTag::Zoo) || value.is(SymTag::Nan)) continue;
    // Beyond the tail, the partial sums carry the rounding of 4000 terms.
    EXPECT_LE(std::fabs(v.value() - partial->first),
              10 * std::fabs(partial->second) + 1e-8 * std::max(1.0, std::fabs(v.value())))
        << where << " gave " << sym_display(value).substr(0, 100);
  }
  std::printf("the slowest sum took %.3f s of CPU time: %s\n", worst_time, worst.c_str());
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

}  // namespace pysum_test
}  // namespace vq
