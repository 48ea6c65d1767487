/*
 * Checks the polynomial root finder in both of its modes, together with the multiprecision complex
 * helpers. The working precision set by a PrecisionScope picks the mode: at 53 bits roots come
 * back as floats or complex numbers, while at the higher precisions up to 1000 bits real roots are
 * mpf values unless an argument sends the call back to the double solver. Coefficients are given
 * highest degree first. The two modes differ in how they treat empty input, a zero lead and
 * maxsteps, so each has its own error table. The last tests cover the rounding, division, modulus
 * and maximum helpers directly.
 */
#include "numeric/polyroots.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/polyroots/mpcomplex.h"
#include "py/text.h"
#include "numeric/pympf.h"
#include "test_values.h"

namespace vq {
namespace polyroots_test {

using testval::PrecisionScope;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One expected root: kind (Float, Complex or Mpf) and value.
struct Root {
  // The kind is compared exactly, so a real root returned as a complex number with zero imaginary
  // part fails. im can be left out for real roots.
  PyKind kind;
  double re;
  double im = 0.0;
};

PyValue list_of(std::vector<PyValue> items) { return make_list(std::move(items)); }

PyValue floats(std::initializer_list<double> xs) {
  std::vector<PyValue> items;
  for (double x : xs) items.push_back(make_float(x));
  return make_list(std::move(items));
}

// Passes the coefficients as the single positional argument. A case that needs another number of
// arguments has to call polyroots itself, as the double error table does.
PyResult call(const PyValue& coefficients, std::vector<KwArg> kwargs = {}) {
  const PyValue args[] = {coefficients};
  return polyroots(args, kwargs);
}

// The roots in order, each of the expected kind and within `tolerance` of its value.
void expect_roots(const PyResult& r, const std::vector<Root>& want, double tolerance, const std::string& label) {
  ASSERT_TRUE(r.ok()) << label << ": " << r.error().debug_text();
  ASSERT_TRUE(r.value().is(PyKind::List)) << label;
  const std::vector<PyValue> got = iter_values(r.value()).value();
  ASSERT_EQ(got.size(), want.size()) << label << ": " << py_repr(r.value());
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string at = label + " root " + std::to_string(i) + " " + py_repr(got[i]);
    // Must come before the values are read: the last branch below takes whatever is neither
    // Complex nor Float to be an mpf.
    ASSERT_EQ(got[i].kind(), want[i].kind) << at;
    double re = 0.0;
    double im = 0.0;
    if (got[i].is(PyKind::Complex)) {
      re = got[i].re();
      im = got[i].im();
    } else if (got[i].is(PyKind::Float)) {
      re = got[i].as_float();
    } else {
      // An mpf root is narrowed to double before it is compared, so this helper can't see errors
      // smaller than a double resolves. Accuracy at the full working precision has its own test.
      re = mpf_to_f64(value_mpf(got[i]));
    }
    EXPECT_NEAR(re, want[i].re, tolerance) << at;
    EXPECT_NEAR(im, want[i].im, tolerance) << at;
  }
}

// Compares the whole error and not just its kind, so a changed message fails as well.
void expect_error(const PyResult& r, const PyError& want, const std::string& label) {
  ASSERT_FALSE(r.ok()) << label << ": " << py_repr(r.value());
  EXPECT_EQ(r.error(), want) << label;
}

constexpr PyKind F = PyKind::Float;
constexpr PyKind C = PyKind::Complex;
constexpr PyKind M = PyKind::Mpf;

// The scope must outlive the calls, since the precision in force at the call selects the solver.
TEST(PolyrootsDouble, Roots) {
  PrecisionScope scope(53);
  struct Case {
    const char* label;
    PyValue coefficients;
    std::vector<KwArg> kwargs;
    std::vector<Root> want;
  };
  // Reading highest degree first, {1, -6, 11, -6} is x^3 - 6x^2 + 11x - 6 = (x - 1)(x - 2)(x - 3).
  // Empty and constant input gives an empty list here, even for the constant 0, where the
  // multiprecision mode reports an error. An extraprec that isn't a number passes unnoticed, and a
  // maxsteps of zero or below still finds the roots.
  const std::vector<Case> table = {
      {"cubic in order", floats({1, -6, 11, -6}), {}, {{F, 1}, {F, 2}, {F, 3}}},
      {"ints", list_of({make_int(1), make_int(-3), make_int(2)}), {}, {{F, 1}, {F, 2}}},
      {"by real part", floats({1, 0, -1}), {}, {{F, -1}, {F, 1}}},
      {"linear", list_of({make_int(2), make_int(-4)}), {}, {{F, 2}}},
      // Equal keys (|im|, re) keep the order the iteration found them in.
      {"real before complex", floats({1, -1, 1, -1}), {}, {{F, 1}, {C, 0, 1}, {C, 0, -1}}},
      {"complex coefficient", list_of({make_int(1), make_complex(0, -1)}), {}, {{C, 0, 1}}},
      {"tuple of mixed kinds", make_tuple({make_bool(true), make_float(-2.5)}), {}, {{F, 2.5}}},
      {"maxsteps 0 still sweeps", floats({1, -6, 11, -6}), {{"maxsteps", make_int(0)}}, {{F, 1}, {F, 2}, {F, 3}}},
      {"maxsteps negative", floats({1, -3, 2}), {{"maxsteps", make_int(-7)}}, {{F, 1}, {F, 2}}},
      {"extraprec not read", floats({1, -3, 2}), {{"extraprec", make_str("x")}}, {{F, 1}, {F, 2}}},
      {"empty", floats({}), {}, {}},
      {"single zero", floats({0}), {}, {}},
      {"single constant", floats({5}), {}, {}},
  };
  for (const Case& c : table) expect_roots(call(c.coefficients, c.kwargs), c.want, 1e-12, c.label);

  // A coefficient near 1e15 or beyond made the tolerance swallow every
  // correction: no sweep ran and the starting points came back as roots.
  // Roots below the zero threshold of 1e-14 are cleaned to 0.
  const std::vector<Case> wide = {
      {"roots 1e16 apart", floats({1, 1e16, 1}), {}, {{F, -1e16}, {F, 0}}},
      {"three roots of size 1e6", floats({1, 0, 0, 1e18}), {}, {{F, -1e6}, {C, 5e5, 866025.4037844386}, {C, 5e5, -866025.4037844386}}},
      {"1e16, 1 and 1e-16", floats({1, -1e16, 1e16, -1}), {}, {{F, 0}, {F, 1}, {F, 9999999999999999.0}}},
  };
  // These roots span many orders of magnitude, so expect_roots with its one absolute tolerance
  // doesn't fit and the loop compares in its own way.
  for (const Case& c : wide) {
    const PyResult r = call(c.coefficients, c.kwargs);
    ASSERT_TRUE(r.ok()) << c.label;
    const std::vector<PyValue> got = iter_values(r.value()).value();
    ASSERT_EQ(got.size(), c.want.size()) << c.label << ": " << py_repr(r.value());
    for (size_t i = 0; i < got.size(); ++i) {
      const double re = got[i].is(PyKind::Complex) ? got[i].re() : got[i].as_float();
      const double im = got[i].is(PyKind::Complex) ? got[i].im() : 0.0;
      // The tolerance is relative for large roots and absolute for small ones: a root of -1e16 may
      // be off by 1e4, while the root expected at 0 must lie within 1e-12 of it.
      const double scale = std::max(1.0, std::hypot(c.want[i].re, c.want[i].im));
      EXPECT_NEAR(re, c.want[i].re, 1e-12 * scale) << c.label << " root " << i << " " << py_repr(got[i]);
      // A conjugate pair has equal keys and keeps the iteration's order.
      EXPECT_NEAR(std::fabs(im), std::fabs(c.want[i].im), 1e-12 * scale) << c.label << " root " << i << " " << py_repr(got[i]);
    }
  }
}

// For x^2 + 1 rounding could leave a tiny real part on i and -i. The real parts have to be exactly
// zero, not merely small.
TEST(PolyrootsDouble, ConjugatePairHasZeroRealParts) {
  PrecisionScope scope(53);
  const PyResult r = call(floats({1, 0, 1}));
  ASSERT_TRUE(r.ok());
  const std::vector<PyValue> roots = iter_values(r.value()).value();
  ASSERT_EQ(roots.size(), 2u);
  for (const PyValue& z : roots) {
    ASSERT_TRUE(z.is(PyKind::Complex)) << py_repr(z);
    EXPECT_EQ(z.re(), 0.0);
    EXPECT_NEAR(std::fabs(z.im()), 1.0, 1e-15);
  }
  // A negative product means the two imaginary parts have opposite signs, whichever root comes
  // first.
  EXPECT_EQ(roots[0].im() * roots[1].im() < 0, true);
}

// Each row holds the full argument list, so that a call with no argument fits in the table. Input
// that isn't finite must end in an error instead of a list of meaningless roots. This includes
// finite coefficients whose ratio is not: 1e300 divided by the lead 1e-300 would be 1e600, far
// beyond the largest double.
TEST(PolyrootsDouble, Errors) {
  PrecisionScope scope(53);
  struct Case {
    const char* label;
    std::vector<PyValue> args;
    std::vector<KwArg> kwargs;
    PyError want;
  };
  const std::vector<Case> table = {
      {"zero lead", {floats({0, 1, 2})}, {}, py_value_error("Input to polyroots must not be the zero polynomial")},
      {"zero lead complex", {list_of({make_complex(0, 0), make_int(1)})}, {}, py_value_error("Input to polyroots must not be the zero polynomial")},
      {"str item", {list_of({make_int(1), make_str("2")})}, {}, py_type_error("a number is required")},
      {"not iterable", {make_int(5)}, {}, py_type_error("object is not iterable")},
      {"maxsteps float", {floats({1, 2})}, {{"maxsteps", make_float(1.5)}}, py_type_error("an integer is required")},
      {"maxsteps big", {floats({1, 2})}, {{"maxsteps", make_integer(BigInt::pow2(70))}}, py_unsupported("an integer beyond 64 bits")},
      {"no argument", {}, {}, py_type_error("polyroots() missing an argument")},
      {"nan coefficient", {floats({1, kNaN})}, {}, py_unsupported("polyroots did not converge")},
      // An infinite coefficient used to give back the starting points as roots.
      {"infinite coefficient", {floats({1, 2, kInf})}, {}, py_unsupported("polyroots did not converge")},
      {"infinite constant", {floats({1, -kInf})}, {}, py_unsupported("polyroots did not converge")},
      {"overflow on normalising", {floats({1e-300, 1e300})}, {}, py_unsupported("polyroots did not converge")},
      {"infinite lead", {floats({kInf, 1})}, {}, py_unsupported("polyroots did not converge")},
  };
  for (const Case& c : table) expect_error(polyroots(c.args, c.kwargs), c.want, c.label);
}

// With error set, the result is a pair of the root list and an error bound. The bound never drops
// below 2^-52, the spacing of doubles at 1, even when the roots come out exact.
TEST(PolyrootsDouble, ErrorEstimate) {
  PrecisionScope scope(53);
  const PyResult r = call(floats({1, -3, 2}), {{"error", make_bool(true)}});
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.value().is(PyKind::Tuple));
  const std::vector<PyValue> pair = iter_values(r.value()).value();
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_TRUE(pair[0].is(PyKind::List));
  ASSERT_TRUE(pair[1].is(PyKind::Float));
  EXPECT_GE(pair[1].as_float(), 0x1p-52);
  EXPECT_LT(pair[1].as_float(), 1e-10);
}

// Real roots must be mpf values, while complex ones are ordinary complex numbers with double
// parts, which is why their rows allow 1e-15.
TEST(PolyrootsMultiple, Roots) {
  PrecisionScope scope(100);
  struct Case {
    const char* label;
    PyValue coefficients;
    std::vector<KwArg> kwargs;
    std::vector<Root> want;
    double tolerance;
  };
  // Far finer than the spacing of doubles near 1, 2 or 3, so after the narrowing in expect_roots
  // the root must equal the expected double exactly.
  const double tight = 1e-25;
  // The limits show in pairs of rows: an extraprec of 4096.9 stays in multiprecision and 5000 does
  // not, and a maxsteps of 100001 is too many. Falling back is silent, so the kind of the roots is
  // the one sign of it.
  const std::vector<Case> table = {
      {"quadratic", floats({1, -3, 2}), {}, {{M, 1}, {M, 2}}, tight},
      {"cubic in order", floats({1, -6, 11, -6}), {}, {{M, 1}, {M, 2}, {M, 3}}, tight},
      {"real lead", list_of({make_int(2), make_int(0), make_int(-8)}), {}, {{M, -2}, {M, 2}}, tight},
      {"complex lead", list_of({make_complex(0, 2), make_int(2)}), {}, {{C, 0, 1}}, 1e-15},
      {"real before complex", floats({1, -1, 1, -1}), {}, {{M, 1}, {C, 0, 1}, {C, 0, -1}}, 1e-15},
      {"single constant", floats({5}), {}, {}, 0},
      // Each of these leaves the call to the double solver, whose roots are floats.
      {"other keyword", list_of({make_int(1), make_int(-2)}), {{"cleanup", make_bool(true)}}, {{F, 2}}, 1e-12},
      {"extraprec 5000", floats({1, -3, 2}), {{"extraprec", make_int(5000)}}, {{F, 1}, {F, 2}}, 1e-12},
      {"maxsteps 100001", floats({1, -3, 2}), {{"maxsteps", make_int(100001)}}, {{F, 1}, {F, 2}}, 1e-12},
      {"extraprec 4096", floats({1, -3, 2}), {{"extraprec", make_float(4096.9)}}, {{M, 1}, {M, 2}}, tight},
      {"extraprec negative", floats({1, -3, 2}), {{"extraprec", make_float(-3)}}, {{M, 1}, {M, 2}}, tight},
  };
  for (const Case& c : table) expect_roots(call(c.coefficients, c.kwargs), c.want, c.tolerance, c.label);

  // Takes effect on top of the 100-bit scope, which is still alive. One bit past 1000 the same
  // quadratic gives floats again.
  PrecisionScope above(1001);
  expect_roots(call(floats({1, -3, 2})), {{F, 1}, {F, 2}}, 1e-12, "above 1000 bits");
}

// Uses x^2 - 2 because its roots are irrational and so need every bit, unlike the whole-number
// roots in the table above. The precisions run from just above double up to the 1000-bit limit.
TEST(PolyrootsMultiple, RootsAreAccurateToTheWorkingPrecision) {
  for (uint64_t bits : {60, 100, 200, 1000}) {
    PrecisionScope scope(bits);
    const PyResult r = call(floats({1, 0, -2}));
    ASSERT_TRUE(r.ok()) << bits;
    const std::vector<PyValue> roots = iter_values(r.value()).value();
    ASSERT_EQ(roots.size(), 2u);
    MpFloat want(bits);
    // Fixes the reference at exactly the working precision, so that the square root is rounded
    // once, to that many bits. Changing the precision discards the value, so this has to come
    // before the square root.
    mpfr_set_prec(want.raw(), static_cast<mpfr_prec_t>(bits));
    mpfr_sqrt_ui(want.raw(), 2, MPFR_RNDN);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(roots[i].is(PyKind::Mpf));
      // Root 0 is -sqrt 2, root 1 is sqrt 2: within a few units of the last place.
      MpFloat diff(2 * bits);
      if (i == 0) {
        mpfr_add(diff.raw(), value_mpf(roots[i]).raw(), want.raw(), MPFR_RNDN);
      } else {
        mpfr_sub(diff.raw(), value_mpf(roots[i]).raw(), want.raw(), MPFR_RNDN);
      }
      // Zero has no exponent to read, and a root equal to the reference needs no further check.
      if (!mpfr_zero_p(diff.raw())) {
        // An exponent e means the difference is below 2^e. At 100 bits the bound is 1 - 100 + 3 =
        // -96, and as the last place of sqrt 2 is then worth 2^-99, the root may be off by less
        // than 8 units.
        EXPECT_LE(mpfr_get_exp(diff.raw()), 1 - static_cast<long>(bits) + 3) << bits << " root " << i;
      }
      // The root must fit in the working precision, so extra bits used during the iteration may
      // not leak into the result.
      EXPECT_LE(mpfr_min_prec(value_mpf(roots[i]).raw()), static_cast<mpfr_prec_t>(bits));
    }
  }
}

// Differs from the double mode on the same input: empty and all-zero constants are refused, a zero
// lead followed by other terms is a division by zero, and a maxsteps that is zero, negative or too
// small gives NoConvergence instead of roots. A string coefficient ends in the same type error as
// in double mode.
TEST(PolyrootsMultiple, Errors) {
  PrecisionScope scope(100);
  const PyError zero_poly = py_value_error("Input to polyroots must not be the zero polynomial");
  const PyError no_convergence = py_other_error("NoConvergence");
  struct Case {
    const char* label;
    PyValue coefficients;
    std::vector<KwArg> kwargs;
    PyError want;
  };
  const std::vector<Case> table = {
      {"empty", floats({}), {}, zero_poly},
      {"single zero", floats({0}), {}, zero_poly},
      {"single complex zero", list_of({make_complex(0, -0.0)}), {}, zero_poly},
      {"zero lead", floats({0, 1, 2}), {}, py_zero_division()},
      {"zero complex lead", list_of({make_complex(0, 0), make_int(1)}), {}, py_zero_division()},
      {"maxsteps 0", floats({1, -3, 2}), {{"maxsteps", make_int(0)}}, no_convergence},
      {"maxsteps negative", floats({1, 2}), {{"maxsteps", make_int(-1)}}, no_convergence},
      {"too few sweeps", floats({1, -6, 11, -6}), {{"maxsteps", make_int(2)}}, no_convergence},
      // NaN and infinite input never converges; these used to come back as NaN roots.
      {"nan coefficient", floats({1, kNaN}), {}, no_convergence},
      {"nan lead", floats({kNaN, 1, 2}), {}, no_convergence},
      {"infinite coefficient", floats({1, 2, kInf}), {}, no_convergence},
      {"nan in complex", list_of({make_int(1), make_complex(kNaN, 1)}), {}, no_convergence},
      {"str item declines", list_of({make_int(1), make_str("2")}), {}, py_type_error("a number is required")},
      {"extraprec not a number", floats({1, 2}), {{"extraprec", make_str("9")}}, py_type_error("a number is required")},
  };
  for (const Case& c : table) expect_error(call(c.coefficients, c.kwargs), c.want, c.label);
}

TEST(PolyrootsMultiple, ErrorEstimateIsAtLeastTheTolerance) {
  PrecisionScope scope(100);
  const PyResult r = call(floats({1, -3, 2}), {{"error", make_int(1)}});
  ASSERT_TRUE(r.ok());
  const std::vector<PyValue> pair = iter_values(r.value()).value();
  ASSERT_EQ(pair.size(), 2u);
  ASSERT_TRUE(pair[1].is(PyKind::Mpf));
  // Compares with 1 * 2^-99, which is 2^(1 - 100) for the 100 bits in force. The estimate must not
  // fall below it, even for the exact roots 1 and 2. The keyword is passed as the int 1, so any
  // check for a literal True would break this.
  EXPECT_GE(mpfr_cmp_si_2exp(value_mpf(pair[1]).raw(), 1, -99), 0);
}

// Builds test values bit by bit: {0, -63} is 1 + 2^-63. The total has 256 bits, and the exponents
// used here reach down to -120, so no addition rounds and the value under test is exact.
MpFloat sum_of_powers(std::initializer_list<long> exponents, bool negative = false) {
  MpFloat x(256);
  mpfr_set_zero(x.raw(), 1);
  for (long e : exponents) {
    MpFloat t(64);
    mpfr_set_ui_2exp(t.raw(), 1, e, MPFR_RNDN);
    mpfr_add(x.raw(), x.raw(), t.raw(), MPFR_RNDN);
  }
  if (negative) mpfr_neg(x.raw(), x.raw(), MPFR_RNDN);
  return x;
}

// At 64 bits the neighbour of 1 is 1 + 2^-63, so a trailing 2^-64 is exactly half a step. The row
// 1 + 2^-63 + 2^-64 tells this rule from round-half-to-even, which would go up to 1 + 2^-62, while
// ties toward zero stay at 1 + 2^-63. Adding 2^-120 breaks the tie, and the sum then rounds up to
// the nearer neighbour.
TEST(MpComplexOps, SumsRoundTiesTowardZero) {
  MpFloat zero(64);
  mpfr_set_zero(zero.raw(), 1);
  struct Case {
    const char* label;
    MpFloat a;
    MpFloat want;  // at 64 bits
  };
  const std::vector<Case> table = {
      {"tie below even", sum_of_powers({0, -64}), sum_of_powers({0})},
      {"tie above odd", sum_of_powers({0, -63, -64}), sum_of_powers({0, -63})},
      {"negative tie", sum_of_powers({0, -63, -64}, true), sum_of_powers({0, -63}, true)},
      {"not a tie", sum_of_powers({0, -64, -120}), sum_of_powers({0, -63})},
      {"exact", sum_of_powers({0, -63}), sum_of_powers({0, -63})},
  };
  for (const Case& c : table) {
    // Adding zero leaves the rounding of the operand as the one thing being measured.
    const MpFloat got = mp_add_ties_toward_zero(c.a, zero, 64);
    EXPECT_TRUE(mpfr_equal_p(got.raw(), c.want.raw())) << c.label;
    // The last argument turns the sum into 0 - a. Rounding ties toward zero is symmetric in sign,
    // so the result must be the exact negative of the expected sum.
    const MpFloat diff = mp_add_ties_toward_zero(zero, c.a, 64, true);
    MpFloat neg = c.want;
    mpfr_neg(neg.raw(), neg.raw(), MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(diff.raw(), neg.raw())) << c.label << " subtracted";
  }
}

// Worked by hand, (1 + 2i)/(3 + 4i) is (1 + 2i)(3 - 4i)/25 = (11 + 2i)/25.
TEST(MpComplexOps, DivisionModulusAndMax) {
  // 64 bits hold a double exactly, so building the operands adds no rounding.
  auto c = [](double re, double im) {
    MpComplex z{MpFloat(64), MpFloat(64)};
    mpfr_set_d(z.re.raw(), re, MPFR_RNDN);
    mpfr_set_d(z.im.raw(), im, MPFR_RNDN);
    return z;
  };
  const PyResultOf<MpComplex> q = mp_complex_div(c(1, 2), c(3, 4), 100);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(mpf_to_f64(q.value().re), 11.0 / 25.0);
  EXPECT_EQ(mpf_to_f64(q.value().im), 2.0 / 25.0);
  // A divisor with parts 0 and -0.0 counts as zero whatever the sign.
  EXPECT_EQ(mp_complex_div(c(1, 2), c(0, -0.0), 100).error(), py_zero_division());

  EXPECT_EQ(mpf_to_f64(mp_complex_abs(c(3, -4), 100)), 5.0);
  EXPECT_EQ(mpf_to_f64(mp_complex_abs(c(-7, 0), 100)), 7.0);
  EXPECT_EQ(mpf_to_f64(mp_complex_abs(c(0, -2), 100)), 2.0);
  EXPECT_TRUE(std::isnan(mpf_to_f64(mp_complex_abs(c(kNaN, 1), 100))));
  EXPECT_EQ(mpf_to_f64(mp_complex_abs(c(kInf, 1), 100)), kInf);

  // A comparison with NaN is false, so a NaN met after the first element is passed over and the
  // maximum of 1, NaN, 3, 2 is still 3.
  std::vector<MpFloat> xs;
  for (double d : {1.0, kNaN, 3.0, 2.0}) xs.push_back(c(d, 0).re);
  EXPECT_EQ(mpf_to_f64(mp_max(xs)), 3.0);
  std::swap(xs[0], xs[1]);  // NaN first is never replaced
  EXPECT_TRUE(std::isnan(mpf_to_f64(mp_max(xs))));
}

}  // namespace polyroots_test
}  // namespace vq
