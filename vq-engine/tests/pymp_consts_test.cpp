/*
 * Tests the arbitrary-precision side of the engine: the cached pi, mpf_eval for symbolic
 * expressions, and mpf_eval_bounded, which carries a value as a sign and a logarithm so that huge
 * and tiny numbers stay usable. The tables build an expression, eval_with or bounded evaluates it,
 * and the outcome becomes text, so a value and a failure fit the same column. PrecisionScope sets
 * the working precision, which is separate from the precision p handed to the evaluators. Exact
 * comparisons use reference numbers computed with MPFR itself.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "symbolic/pysym/compile.h"
#include "sym_test_util.h"
#include "test_values.h"

namespace vq {
namespace pymp_consts_test {

using testval::PrecisionScope;

using symtest::ap;
using symtest::dump;
using symtest::mul;
using symtest::num;
using symtest::pw;
using symtest::sym;

// The conversion is exact from 53 bits up, which the widths used here, 64 and 128, satisfy, so the
// rounding mode has no effect. The sign of zero survives, which the -0.0 rows depend on.
MpFloat mp_double(double d, uint64_t bits = 64) {
  MpFloat x(bits);
  mpfr_set_d(x.raw(), d, MPFR_RNDN);
  return x;
}

// MPFR's pi correctly rounded to exactly `bits`, widened back to whole words.
MpFloat reference_pi(uint64_t bits) {
  MpFloat r(bits);
  // mpfr_set_prec discards the value, so it comes before the computation. Pi is then rounded once,
  // at exactly `bits`, and the widening afterwards keeps that value. Computing at the full word
  // width would fill the extra bits with further digits of pi, and the comparison would fail.
  mpfr_set_prec(r.raw(), static_cast<mpfr_prec_t>(bits));
  mpfr_const_pi(r.raw(), MPFR_RNDN);
  mpfr_prec_round(r.raw(), mp_detail::word_bits(bits), MPFR_RNDN);
  return r;
}

TEST(MpPiValue, RoundedToTheWorkingPrecisionAndCached) {
  // Checked before a scope is opened: in this mode the optional comes back empty.
  EXPECT_FALSE(mp_pi_value().has_value()) << "double mode offers no pi";
  for (uint64_t bits : {100u, 1000u}) {
    PrecisionScope scope(bits);
    const std::optional<PyValue> first = mp_pi_value();
    ASSERT_TRUE(first.has_value()) << bits;
    ASSERT_TRUE(first->is(PyKind::Mpf)) << bits;
    EXPECT_TRUE(mpfr_equal_p(value_mpf(*first).raw(), reference_pi(bits).raw())) << bits;
    const std::optional<PyValue> again = mp_pi_value();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(mpfr_equal_p(value_mpf(*again).raw(), value_mpf(*first).raw())) << bits;
  }
}

TEST(MpPiValue, CacheStartsOverAfterThirtyTwoPrecisions) {
  // A fresh thread starts with an empty cache.
  std::vector<size_t> sizes;
  std::thread worker([&] {
    // The loop asks for 33 distinct precisions, 60 to 92. The 32nd brings the cache to 32 entries;
    // the 33rd empties it and stores its own pi, which leaves a size of 1.
    for (uint64_t bits = 60; bits < 60 + 33; ++bits) {
      mp_set_precision(bits);
      (void)mp_pi_value();
      sizes.push_back(mp_pi_cache_size());
    }
  });
  // The worker writes to sizes by reference, so the vector may be read only after the join.
  worker.join();
  ASSERT_EQ(sizes.size(), 33u);
  EXPECT_EQ(sizes[31], 32u);
  EXPECT_EQ(sizes[32], 1u);
}

// ---- mpf_eval ----------------------------------------------------------------

struct Bound {
  const char* name;
  double value;
};

MpEvalResult<MpFloat> eval_with(const SymExpr& e, std::vector<Bound> bound, uint64_t p = 100) {
  std::vector<std::pair<std::string, MpFloat>> values;
  // All bindings are stored before the evaluation starts, because lookup hands out pointers into
  // this vector and later growth could invalidate them.
  for (const Bound& b : bound) values.emplace_back(b.name, mp_double(b.value, 128));
  auto lookup = [&](std::string_view name) -> const MpFloat* {
    for (const auto& [n, v] : values) {
      if (n == name) return &v;
    }
    // A name without a binding; the evaluation then ends in ValueError, as the row that leaves y
    // unbound expects.
    return nullptr;
  };
  return mpf_eval(e, lookup, p);
}

std::string outcome(const MpEvalResult<MpFloat>& r) {
  if (!r.ok()) return std::string(mp_eval_error_name(r.error()));
  const double d = mpf_to_f64(*r);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// The sign of zero separates several rows: 0**0 is 1 but 0**-0 is a ZeroDivisionError, and log(0)
// is -inf but log(-0) is NotReal. A negative base needs an integer exponent, so (-2)**-2 is 0.25,
// while the cube root of -8 is NotReal although -2 is a real root.
TEST(MpfEval, ValuesAndFailureKinds) {
  PrecisionScope scope(100);
  const SymExpr x = sym("x");
  const SymExpr y = sym("y");
  struct Case {
    SymExpr e;
    std::vector<Bound> bound;
    std::string want;
    const char* label;
  };
  const BigInt huge = BigInt::pow2(70);
  const std::vector<Case> cases = {
      {pw(x, num(1, 2)), {{"x", 4}}, "2", "square root"},
      {pw(x, num(1, 2)), {{"x", -4}}, "NotReal", "square root of a negative number"},
      {pw(x, num(1, 2)), {{"x", -0.0}}, "NotReal", "square root of -0"},
      {pw(x, num(-1)), {{"x", 0}}, "ZeroDivisionError", "reciprocal of zero"},
      {pw(x, num(-1, 2)), {{"x", 0}}, "ZeroDivisionError", "zero to a negative fractional power"},
      {pw(x, num(1, 3)), {{"x", -8}}, "NotReal", "cube root of a negative number"},
      {pw(x, sym_number(Rational(huge))), {{"x", 2}}, "OverflowError", "exponent beyond 64 bits"},
      {pw(x, num(-3)), {{"x", 2}}, "0.125", "negative integer power"},
      {pw(x, y), {{"x", -2}, {"y", 3}}, "-8", "negative base, integer exponent"},
      {pw(x, y), {{"x", -2}, {"y", -2}}, "0.25", "negative base, negative integer exponent"},
      {pw(x, y), {{"x", -2}, {"y", 0.5}}, "NotReal", "negative base, fractional exponent"},
      {pw(x, y), {{"x", 0}, {"y", 0}}, "1", "0**0"},
      {pw(x, y), {{"x", 0}, {"y", 2.5}}, "0", "0**positive"},
      {pw(x, y), {{"x", 0}, {"y", -0.0}}, "ZeroDivisionError", "0**-0"},
      {pw(x, y), {{"x", 0}, {"y", INFINITY}}, "0", "0**inf"},
      {pw(x, y), {{"x", 0}, {"y", -INFINITY}}, "ZeroDivisionError", "0**-inf"},
      {pw(x, y), {{"x", 2}, {"y", 0.5}}, "1.4142135623730951", "general power"},
      {y, {{"x", 1}}, "ValueError", "unknown symbol"},
      {sym_zoo(), {}, "ValueError", "zoo"},
      {sym_nan(), {}, "ValueError", "nan"},
      {ap(SymFunc::Csc, x), {{"x", 0}}, "ZeroDivisionError", "csc(0)"},
      {ap(SymFunc::Cot, x), {{"x", 0}}, "ZeroDivisionError", "cot(0)"},
      {ap(SymFunc::Log, x), {{"x", 0}}, "-inf", "log(0)"},
      {ap(SymFunc::Log, x), {{"x", -1}}, "NotReal", "log(-1)"},
      {ap(SymFunc::Log, x), {{"x", -0.0}}, "NotReal", "log(-0)"},
      {ap(SymFunc::Asin, x), {{"x", 2}}, "NotReal", "asin(2)"},
      {ap(SymFunc::Acos, x), {{"x", -1.5}}, "NotReal", "acos(-1.5)"},
      {ap(SymFunc::Abs, x), {{"x", -3}}, "3", "Abs"},
      {ap(SymFunc::Sec, x), {{"x", 0}}, "1", "sec(0)"},
      {mul({num(2), sym_pi()}), {}, "6.2831853071795862", "2*pi"},
      {ap(SymFunc::Exp, x), {{"x", 1}}, "2.7182818284590451", "exp"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(eval_with(c.e, c.bound)), c.want) << c.label << ": " << dump(c.e);
}

TEST(MpfEval, ExactNumbersAtTheirOwnPrecision) {
  // 1/3 is rounded to p bits even when the working precision is wider.
  PrecisionScope scope(256);
  MpEvalResult<MpFloat> r = eval_with(num(1, 3), {}, 100);
  ASSERT_TRUE(r.ok());
  MpFloat want(100);
  // Set before the number is filled in, since mpfr_set_prec drops the old value. 1 is exact, so
  // the division is the one rounding.
  mpfr_set_prec(want.raw(), 100);
  mpfr_set_ui(want.raw(), 1, MPFR_RNDN);
  mpfr_div_ui(want.raw(), want.raw(), 3, MPFR_RNDN);
  EXPECT_EQ(mpfr_cmp(r->raw(), want.raw()), 0);

  // The sum x + 1/3 is rounded to the working precision, not to p.
  MpEvalResult<MpFloat> s = eval_with(symtest::add({sym("x"), num(1, 3)}), {{"x", 1}}, 256);
  ASSERT_TRUE(s.ok());
  // 1 + 1/3 is written as 4/3: 4 is exact, which leaves a single rounding, at 256 bits.
  MpFloat want_sum(256);
  mpfr_set_ui(want_sum.raw(), 4, MPFR_RNDN);
  mpfr_div_ui(want_sum.raw(), want_sum.raw(), 3, MPFR_RNDN);
  EXPECT_EQ(mpfr_cmp(s->raw(), want_sum.raw()), 0);
}

TEST(MpfEval, CompiledExpressionsInExtendedMode) {
  PrecisionScope scope(100);
  const SymExpr x = sym("x");
  struct Case {
    SymExpr e;
    double at;
    std::string want;  // the error's text, or "sqrt2" for sqrt(2) at 100 bits
    const char* label;
  };
  const std::vector<Case> cases = {
      {pw(x, num(1, 2)), 2, "sqrt2", "value rounded to the working precision"},
      {pw(x, num(1, 2)), -1, "Value(\"the expression is not real there\")", "not real"},
      {pw(x, num(-1)), 0, "Value(\"the expression is not defined there (ZeroDivisionError)\")", "division by zero"},
  };
  MpFloat sqrt2(100);
  mpfr_set_prec(sqrt2.raw(), 100);
  mpfr_sqrt_ui(sqrt2.raw(), 2, MPFR_RNDN);
  for (const Case& c : cases) {
    PyResult fn = compile_expression(c.e, {"x"}, true);
    ASSERT_TRUE(fn.ok()) << c.label;
    // A named variable, because PyArgs takes its address for the call.
    const PyValue arg = make_float(c.at);
    PyResult r = call_value(*fn, PyArgs(&arg, 1));
    // The value is compared in MPFR form, since printing it as a double would hide the bits past
    // the 53rd.
    if (c.want == "sqrt2") {
      ASSERT_TRUE(r.ok() && r->is(PyKind::Mpf)) << c.label;
      EXPECT_EQ(mpfr_cmp(value_mpf(*r).raw(), sqrt2.raw()), 0) << c.label;
    } else {
      ASSERT_FALSE(r.ok()) << c.label;
      EXPECT_EQ(r.error().debug_text(), c.want) << c.label;
    }
  }
}

// ---- the bounded evaluator ---------------------------------------------------

std::string bounded(const SymExpr& e, double n, uint64_t p = 200) {
  // SignLog holds the sign in s and the natural logarithm of the magnitude in L. With s = 0 the
  // logarithm isn't read and 0 is printed in its place. For (-n)**3 at n = 2 the value is -8 and
  // ln 8 = 2.07944, so the text is "-1 2.07944".
  MpEvalResult<SignLog> r = mpf_eval_bounded(e, mp_double(n), p, 0);
  if (!r.ok()) return std::string(mp_eval_error_name(r.error()));
  char buf[80];
  std::snprintf(buf, sizeof buf, "%d %.6g", r->s, r->s == 0 ? 0.0 : mpf_to_f64(r->L));
  return buf;
}

// Builds levels + 1 nested nodes, as the symbol counts too: 64 sines make 65 nodes, which still
// evaluate, and 65 sines make 66, which end in OverflowError.
SymExpr nested_sin(int levels) {
  SymExpr e = sym("n");
  for (int i = 0; i < levels; ++i) e = ap(SymFunc::Sin, e);
  return e;
}

// In logarithms n**n at 1e9 becomes 1e9 * ln(1e9) = 2.07233e10. exp(exp(20)) has the logarithm
// exp(20) = 4.85165e8, but one more exp would need exp(4.85165e8) as its logarithm, and that is
// refused. The log of zero is a ZeroDivisionError here, where mpf_eval answers -inf.
TEST(MpfEvalBounded, SignsAndLogarithms) {
  const SymExpr n = sym("n");
  const SymExpr minus_n = mul({num(-1), n});
  struct Case {
    SymExpr e;
    double n;
    std::string want;
    const char* label;
  };
  const std::vector<Case> cases = {
      {pw(n, n), 1e9, "1 2.07233e+10", "n**n beyond any exponent range"},
      {ap(SymFunc::Exp, ap(SymFunc::Exp, num(20))), 1, "1 4.85165e+08", "exp(exp(20))"},
      {ap(SymFunc::Exp, ap(SymFunc::Exp, ap(SymFunc::Exp, num(20)))), 1, "OverflowError", "exp(exp(exp(20)))"},
      {ap(SymFunc::Log, symtest::add({n, num(-1)})), 1, "ZeroDivisionError", "log(n - 1) at 1"},
      {pw(minus_n, num(1, 2)), 4, "NotReal", "(-n)**(1/2)"},
      {pw(minus_n, num(3)), 2, "-1 2.07944", "(-n)**3"},
      {pw(minus_n, num(2)), 2, "1 1.38629", "(-n)**2"},
      {sym("m"), 1, "ValueError", "another symbol"},
      {sym_zoo(), 1, "ValueError", "zoo"},
      {mul({n, num(0)}), 5, "0 0", "a zero factor"},
      {pw(num(0), minus_n), 2, "ZeroDivisionError", "0**-n"},
      {ap(SymFunc::Abs, minus_n), 3, "1 1.09861", "Abs(-n)"},
      {nested_sin(64), 1, "1 -1.56751", "65 nested nodes"},
      {nested_sin(65), 1, "OverflowError", "66 nested nodes"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounded(c.e, c.n), c.want) << c.label << ": " << dump(c.e);
}

TEST(MpfEvalBounded, NegligibleTermsAreSkipped) {
  // exp(-1000) lies e**-1006.9 below 1000, far beyond 64 + 200 bits: the sum is
  // exactly the logarithm of 1000 at 200 bits.
  const SymExpr n = sym("n");
  const SymExpr e = symtest::add({n, ap(SymFunc::Exp, mul({num(-1), n}))});
  MpEvalResult<SignLog> r = mpf_eval_bounded(e, mp_double(1000), 200, 0);
  ASSERT_TRUE(r.ok());
  // The gap is 1006.9 / ln 2, about 1453 bits, against the 264 named above, so the wanted value
  // leaves the exponential out.
  const SignLog want = mp_sign_log(mp_double(1000), 200);
  EXPECT_EQ(r->s, 1);
  EXPECT_TRUE(mpfr_equal_p(r->L.raw(), want.L.raw()));
}

// exp(-200000) is about 2**-288539.008, and MPFR keeps mantissas in [1/2, 1), so its exponent is
// -288539. The limits aren't symmetric: the logarithm +200000 is refused. A sign of 0 gives zero
// whatever L holds.
TEST(MpSignExp, TinyMagnitudesKeepTheirExponentOrFail) {
  // A large negative logarithm stands for a value near 0 with its sign and
  // its exact exponent; below the exponent range it is refused rather than
  // clamped to the smallest number, which would be a wrong exponent.
  struct Case {
    int32_t s;
    double L;
    std::string want;  // "OverflowError", or the sign and the exponent of 2
    const char* label;
  };
  const std::vector<Case> cases = {
      {1, 200000.0, "OverflowError", "huge magnitude"},
      {-1, 200000.0, "OverflowError", "huge negative number"},
      {1, -200000.0, "+ -288539", "tiny positive number"},
      {-1, -200000.0, "- -288539", "tiny negative number"},
      {1, -1e10, "OverflowError", "below the exponent range"},
      {1, -INFINITY, "+ zero", "ln 0"},
      {0, 5.0, "+ zero", "sign 0"},
  };
  for (const Case& c : cases) {
    MpEvalResult<MpFloat> r = mp_sign_exp(SignLog{c.s, mp_double(c.L)}, 128);
    std::string got;
    if (!r.ok()) {
      got = std::string(mp_eval_error_name(r.error()));
    } else {
      got = mpfr_signbit(r->raw()) ? "- " : "+ ";
      // Zero is tested first because mpfr_get_exp has no defined result for it.
      if (mpfr_zero_p(r->raw())) {
        got += "zero";
      } else if (mpfr_get_exp(r->raw()) == mpfr_get_emin()) {
        // A result clamped to the smallest exponent prints as "min", a text that no row expects.
        got += "min";
      } else {
        got += std::to_string(mpfr_get_exp(r->raw()));
      }
    }
    EXPECT_EQ(got, c.want) << c.label;
  }

  // Through the evaluator: sin(exp(-exp(13))) is about exp(-442413.39), a
  // positive number, not an overflow.
  const SymExpr n = sym("n");
  // For a tiny t, sin(t) is t to leading order, so the logarithm passes through the sine almost
  // unchanged and -exp(13) is what gets printed, to six digits.
  const SymExpr e = ap(SymFunc::Sin, ap(SymFunc::Exp, mul({num(-1), ap(SymFunc::Exp, n)})));
  EXPECT_EQ(bounded(e, 13), "1 -442413") << dump(e);
  // exp(-exp(22)) lies below every number's exponent: refused, not clamped
  // (the clamp answered 1, -1488522236 where the truth is 1, -3.585e9).
  EXPECT_EQ(bounded(e, 22), "OverflowError") << dump(e);
}

}  // namespace pymp_consts_test
}  // namespace vq
