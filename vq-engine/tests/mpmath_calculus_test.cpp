/*
 * Checks numerical differentiation and root finding as a Python caller would see them, with values
 * and errors both compared. Functions come in two forms: compiled expressions, which mp_diff can
 * differentiate symbolically to high order, and plain callables, which it can only sample. Most
 * tests are tables of cases run through one loop, while the extended-precision tests open a
 * PrecisionScope and also check that the precision is back in place afterwards. The root tests
 * count calls and try brackets in both directions.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpmath.h"
#include "numeric/mpprec.h"
#include "py/arith.h"
#include "py/convert.h"
#include "py/text.h"
#include "numeric/pympf.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace vq {
namespace mpmath_calculus_test {

using namespace testval;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

SymExpr x() { return sym_symbol("x"); }
SymExpr y() { return sym_symbol("y"); }

// Builds a callable from an expression; `names` fixes the order of the arguments, so with {"x",
// "y"} the point [1, 2] means x = 1 and y = 2. EXPECT is used because ASSERT cannot return from a
// function that yields a value.
PyValue compiled(const SymExpr& e, std::vector<std::string> names, bool mp = false) {
  PyResult r = compile_expression(e, std::move(names), mp);
  EXPECT_TRUE(r.ok()) << r.error().debug_text();
  return r.value();
}

// A plain function value of one argument: no expression stands behind it.
PyValue black_box(double (*g)(double)) {
  // The argument passes through a double and the answer is a float, so this helper suits double
  // mode; the extended tests write their own callable to keep the extra bits.
  return make_function([g](PyArgs a) -> PyResult { return make_float(g(as_f64(a[0]).value())); });
}

// Takes vectors by value so that a test can write the arguments and keywords as brace lists.
PyResult diff(std::vector<PyValue> args, std::vector<KwArg> kwargs = {}) { return mp_diff(args, kwargs); }

TEST(MpDiffTest, DoubleModeValues) {
  const PyValue cube = compiled(sym_pow(x(), sym_int(3)), {"x"});
  const PyValue xy2 = compiled(sym_mul({x(), sym_pow(y(), sym_int(2))}), {"x", "y"});
  const PyValue sine = compiled(sym_apply(SymFunc::Sin, x()), {"x"});
  const PyValue square_box = black_box([](double t) { return t * t; });
  // The expected numbers tell right from wrong readings of the order. For x**3 at 2 the
  // derivatives of order 0 to 3 are 8, 12, 12 and 6, so order 2.9 giving 12 proves truncation,
  // since rounding to 3 would give 6. With `n` = 0 as third keyword the answer is 12, the default
  // first derivative, and not 8.
  struct Case {
    PyValue fn;
    PyValue point;
    std::vector<KwArg> kwargs;
    double expected;
    double tolerance;  // 0: exactly
    const char* label;
  } cases[] = {
      {cube, i(2), {}, 12.0, 0, "x**3 at 2, first derivative by default"},
      {cube, i(2), {{"n", i(2)}}, 12.0, 0, "second derivative 6x at 2"},
      {cube, i(2), {{"n", i(0)}}, 8.0, 0, "order 0 is the value"},
      {cube, i(2), {{"n", i(3)}}, 6.0, 0, "third derivative"},
      {cube, i(2), {{"n", f(2.9)}}, 12.0, 0, "an order is truncated"},
      {cube, i(2), {{"n", i(-4)}}, 8.0, 0, "a negative order is 0"},
      {cube, i(2), {{"n", i(100)}}, 0.0, 0, "a high order of a cubic"},
      {cube, i(2), {{"m", i(5)}, {"n", i(0)}}, 8.0, 0, "n as the second keyword"},
      {cube, i(2), {{"a", i(5)}, {"b", i(5)}, {"n", i(0)}}, 12.0, 0, "n as the third keyword is not seen"},
      {sine, i(0), {{"n", i(3)}}, -1.0, 1e-15, "sin at 0, order 3"},
      {xy2, list({i(1), i(2)}), {}, 4.0, 1e-12, "d/dx of x*y**2 by default"},
      {xy2, list({i(1), i(2)}), {{"n", list({i(0), i(1)})}}, 4.0, 1e-12, "d/dy = 2xy"},
      {xy2, make_tuple({i(1), i(2)}), {{"n", list({i(1), i(1)})}}, 4.0, 1e-12, "mixed d2/dxdy = 2y"},
      {square_box, i(3), {}, 6.0, 1e-9, "Ridders estimate of a black box"},
      {square_box, list({i(3)}), {{"n", i(0)}}, 9.0, 0, "order 0 of a black box calls it"},
  };
  for (const Case& c : cases) {
    const PyValue args[] = {c.fn, c.point};
    PyResult r = mp_diff(args, c.kwargs);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    // The kind is checked before as_float() reads the value. An integer point must still give a
    // float.
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label << ": " << py_repr(*r);
    // Cases with tolerance 0 are compared bit for bit, which works because their derivatives are
    // small whole numbers that a double holds exactly.
    if (c.tolerance == 0) {
      EXPECT_EQ(r->as_float(), c.expected) << c.label;
    } else {
      EXPECT_NEAR(r->as_float(), c.expected, c.tolerance) << c.label;
    }
  }
}

TEST(MpDiffTest, Errors) {
  const PyValue cube = compiled(sym_pow(x(), sym_int(3)), {"x"});
  const PyValue xy2 = compiled(sym_mul({x(), sym_pow(y(), sym_int(2))}), {"x", "y"});
  const PyValue recip = compiled(sym_pow(x(), sym_int(-1)), {"x"});
  // The exponent is an exact rational 1/2, so this is a square root; at -1 it must report an error
  // and not answer NaN.
  const PyValue root = compiled(sym_pow(x(), sym_number(Rational(BigInt(1), BigInt(2)))), {"x"});
  const PyValue box = black_box([](double t) { return t; });
  // Its error has to come out of mp_diff unchanged, with the same kind and message.
  const PyValue failing = make_function([](PyArgs) -> PyResult { return py_value_error("inside f"); });
  // Each case fixes both the kind and the full message. The order limit is tested at 1001, at
  // 1e30, and at two orders of 1e300 whose total must stay above the limit instead of wrapping
  // round to a small number.
  struct Case {
    std::vector<PyValue> args;
    std::vector<KwArg> kwargs;
    PyErrorKind kind;
    const char* message;
    const char* label;
  } cases[] = {
      {{cube}, {}, PyErrorKind::Type, "diff() needs a point", "no point"},
      {{xy2, list({i(1), i(2)})}, {{"n", i(2)}}, PyErrorKind::Type, "diff(): the orders do not match the point",
       "a scalar order for two coordinates"},
      {{cube, i(2)}, {{"n", list({i(1), i(1)})}}, PyErrorKind::Type, "diff(): the orders do not match the point",
       "two orders for one coordinate"},
      {{cube, make_str("a")}, {}, PyErrorKind::Type, "a number is required", "a point that is no number"},
      {{cube, i(2)}, {{"n", make_str("a")}}, PyErrorKind::Type, "a number is required", "an order that is no number"},
      {{cube, i(2)}, {{"n", i(1001)}}, PyErrorKind::Unsupported, "mpmath.diff of an order above 1000",
       "order beyond the bound"},
      {{cube, i(2)}, {{"n", f(1e30)}}, PyErrorKind::Unsupported, "mpmath.diff of an order above 1000",
       "a huge order is refused, not allocated"},
      {{xy2, list({i(1), i(2)})}, {{"n", list({f(1e300), f(1e300)})}}, PyErrorKind::Unsupported,
       "mpmath.diff of an order above 1000", "the total order saturates"},
      {{recip, i(0)}, {{"n", i(0)}}, PyErrorKind::ZeroDivision, "", "1/x at 0"},
      {{root, i(-1)}, {{"n", i(0)}}, PyErrorKind::Value, "the expression is not real there", "sqrt(x) at -1"},
      {{box, i(1)}, {{"n", i(2)}}, PyErrorKind::Unsupported,
       "mpmath.diff of higher order of a function with no expression", "second order of a black box"},
      {{box, list({i(1), i(2)})}, {{"n", list({i(1), i(0)})}}, PyErrorKind::Unsupported,
       "mpmath.diff of higher order of a function with no expression", "two variables of a black box"},
      {{failing, i(1)}, {}, PyErrorKind::Value, "inside f", "the function's own error"},
      {{i(5), i(1)}, {{"n", i(0)}}, PyErrorKind::Type, "object is not callable", "not a function"},
  };
  for (const Case& c : cases) {
    PyResult r = mp_diff(c.args, c.kwargs);
    // The streamed text is evaluated only when the assertion fails, so *r is read only if the call
    // did succeed.
    ASSERT_FALSE(r.ok()) << c.label << ": got " << py_repr(*r);
    EXPECT_EQ(r.error().kind, c.kind) << c.label << ": " << r.error().debug_text();
    EXPECT_EQ(r.error().message, c.message) << c.label;
  }
}

TEST(MpDiffTest, ExtendedModeExpressionIsDifferentiatedSymbolically) {
  PrecisionScope at(100);
  const PyValue cube = compiled(sym_pow(x(), sym_int(3)), {"x"}, true);
  PyResult r = diff({cube, i(2)}, {{"n", i(2)}});
  ASSERT_TRUE(r.ok()) << r.error().debug_text();
  ASSERT_TRUE(r->is(PyKind::Mpf)) << py_repr(*r);
  // The second derivative 6x at 2 is exactly 12, so the mpf is compared with the integer and no
  // tolerance is needed.
  EXPECT_EQ(mpfr_cmp_ui(value_mpf(*r).raw(), 12), 0) << py_repr(*r);
  // The point goes in as given: 2 * (1/3) at 100 bits, not twice the double nearest 1/3.
  const PyValue square = compiled(sym_pow(x(), sym_int(2)), {"x"}, true);
  PyResult at_third = diff({square, make_fraction(Rational(BigInt(1), BigInt(3)))});
  ASSERT_TRUE(at_third.ok()) << at_third.error().debug_text();
  ASSERT_TRUE(at_third->is(PyKind::Mpf)) << py_repr(*at_third);
  // Doubling is exact in binary, so 2 * (1.0 / 3) is also the double nearest 2/3. The 100-bit
  // answer must differ from that double, which shows that the extra bits survived, and must still
  // round to it in the next check.
  EXPECT_NE(mpfr_cmp_d(value_mpf(*at_third).raw(), 2 * (1.0 / 3)), 0) << py_repr(*at_third);
  EXPECT_EQ(mpf_to_f64(value_mpf(*at_third)), 2.0 / 3) << py_repr(*at_third);
  // The limit of 1000 holds for symbolic differentiation in extended mode too.
  PyResult huge = diff({cube, i(2)}, {{"n", i(5000)}});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().message, "mpmath.diff of an order above 1000");
}

TEST(MpDiffTest, ExtendedModeCentralDifferenceRestoresThePrecision) {
  PrecisionScope at(100);
  uint64_t seen_precision = 0;
  // Records the precision in force while f runs; each call overwrites the last. py_mul works on
  // the argument as it was handed in, without going through a double.
  const PyValue square = make_function([&seen_precision](PyArgs a) -> PyResult {
    seen_precision = current_mp_prec();
    return py_mul(a[0], a[0]);
  });
  PyResult r = diff({square, i(1)});
  ASSERT_TRUE(r.ok()) << r.error().debug_text();
  // With P = 100 the function must see 2 * 100 + 40 = 240 bits, and the caller must find 100 again
  // once mp_diff has returned.
  EXPECT_EQ(seen_precision, 240u) << "f runs at 2P + 40 bits";
  EXPECT_EQ(current_mp_prec(), 100u);
  ASSERT_TRUE(r->is(PyKind::Mpf)) << py_repr(*r);
  // (1+h)**2 - (1-h)**2 = 4h exactly at 240 bits, so the quotient is 2.
  EXPECT_EQ(mpfr_cmp_ui(value_mpf(*r).raw(), 2), 0) << py_repr(*r);

  // An error leaves mp_diff early, and a precision left at 240 would silently change every later
  // calculation in the caller's scope.
  const PyValue failing = make_function([](PyArgs) -> PyResult { return py_value_error("inside f"); });
  PyResult bad = diff({failing, i(1)});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "inside f");
  EXPECT_EQ(current_mp_prec(), 100u) << "restored on the error path too";
}

TEST(MpFindrootTest, Bisection) {
  int calls = 0;
  const PyValue parabola = make_function([&calls](PyArgs a) -> PyResult {
    ++calls;
    double t = as_f64(a[0]).value();
    return make_float(t * t - 2);
  });
  const double root2 = std::sqrt(2.0);
  // The parabola is -2 at 0 and 2 at 2, so the sign changes across the bracket whichever end comes
  // first. A list and a tuple are both accepted.
  for (const auto& bracket : {list({i(0), i(2)}), list({i(2), i(0)}), make_tuple({f(0.0), f(2.0)})}) {
    PyResult r = mp_findroot(parabola, bracket);
    ASSERT_TRUE(r.ok()) << py_repr(bracket) << ": " << r.error().debug_text();
    ASSERT_TRUE(r->is(PyKind::Float));
    double got = r->as_float();
    // The root of 2 has no exact double, so bisection may stop on either side of it; the nearest
    // double and its two neighbours all pass.
    EXPECT_TRUE(got == root2 || got == std::nextafter(root2, 0.0) || got == std::nextafter(root2, 2.0))
        << py_repr(bracket) << ": " << py_repr(*r);
  }
  // The parabola runs above share this counter, so it is reset before the calls of the next
  // function are counted.
  calls = 0;
  const PyValue shifted = make_function([&calls](PyArgs a) -> PyResult {
    ++calls;
    return make_float(as_f64(a[0]).value() - 1);
  });
  PyResult exact = mp_findroot(shifted, list({i(1), i(5)}));
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->as_float(), 1.0);
  // f(1) is 0 at the first end, yet both ends are evaluated, which makes two calls; one bisection
  // step would make three.
  EXPECT_EQ(calls, 2) << "a zero at an end stops before any bisection";

  {
    // The function is -1 at 0 and 2 at 3, so this run really bisects, and the answer must be a
    // float even at 100 bits.
    PrecisionScope at(100);
    PyResult r = mp_findroot(shifted, list({i(0), i(3)}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is(PyKind::Float)) << "findroot answers floats in every mode";
  }
}

TEST(MpFindrootTest, Errors) {
  const PyValue parabola = make_function([](PyArgs a) -> PyResult {
    double t = as_f64(a[0]).value();
    return make_float(t * t - 2);
  });
  // NaN left of 0, x - 1 elsewhere: a sign change exists only through the NaN end.
  const PyValue nan_left = make_function([](PyArgs a) -> PyResult {
    double t = as_f64(a[0]).value();
    return make_float(t < 0 ? kNaN : t - 1);
  });
  const PyValue text = make_function([](PyArgs) -> PyResult { return make_str("no"); });
  // A bare number fails because it cannot be iterated, while three items fail as a missing
  // bracket, so the two mistakes give different kinds of error. The parabola is 2 at 2 and 7 at 3,
  // which leaves no sign change to follow.
  struct Case {
    PyValue fn;
    PyValue bracket;
    PyErrorKind kind;
    const char* message;
    const char* label;
  } cases[] = {
      {parabola, list({i(2), i(3)}), PyErrorKind::Unsupported, "mpmath.findroot: no sign change in the bracket",
       "same sign at both ends"},
      {parabola, f(1.5), PyErrorKind::Type, "object is not iterable", "a start point instead of a bracket"},
      {parabola, list({i(0), i(1), i(2)}), PyErrorKind::Unsupported, "mpmath.findroot without a bracket",
       "three items"},
      {parabola, list({i(0), make_str("a")}), PyErrorKind::Type, "a number is required", "an end that is no number"},
      {text, list({i(0), i(1)}), PyErrorKind::Type, "a number is required", "f answers a str"},
      {nan_left, list({i(-1), i(0)}), PyErrorKind::Value, "mpmath.findroot: f is nan at an end of the bracket",
       "NaN at the left end"},
      {nan_left, list({i(3), i(-2)}), PyErrorKind::Value, "mpmath.findroot: f is nan at an end of the bracket",
       "NaN at the right end"},
      {i(3), list({i(0), i(1)}), PyErrorKind::Type, "object is not callable", "f is no function"},
  };
  for (const Case& c : cases) {
    PyResult r = mp_findroot(c.fn, c.bracket);
    ASSERT_FALSE(r.ok()) << c.label << ": got " << py_repr(*r);
    EXPECT_EQ(r.error().kind, c.kind) << c.label << ": " << r.error().debug_text();
    EXPECT_EQ(r.error().message, c.message) << c.label;
  }
}

}  // namespace mpmath_calculus_test
}  // namespace vq
