/*
 * Exercises numerical integration through mp_quad and quad_interval, the extended-precision sum
 * mp_fsum, and two fixed error values. Integrands are C++ lambdas wrapped as callable values, so a
 * test can choose what each sample returns, count the samples or make one fail. mp_quad integrates
 * from each listed point to the next and adds the pieces; its result is a float, a complex or,
 * with the error option, a tuple of value and error. The working precision sets the default number
 * of levels and decides whether mp_fsum answers or declines.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "py/convert.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "test_values.h"

namespace vq {
namespace pymp_quad_test {

using testval::PrecisionScope;

// A function value of one float argument.
PyValue real_fn(std::function<double(double)> f) {
  // The wrapper holds its own copy of f, but whatever f captured by reference must outlive the
  // returned value. args[0] is read as a float without a check, so the integrator has to pass one.
  return make_function([f](PyArgs args) -> PyResult { return make_float(f(args[0].as_float())); });
}

// Keeps the order given, so descending, repeated and infinite limits reach mp_quad as they are.
PyValue points(std::vector<double> xs) {
  std::vector<PyValue> items;
  for (double x : xs) items.push_back(make_float(x));
  return make_list(std::move(items));
}

// The names passed in are string literals, which live as long as the program, so the result can
// sit in a case table.
std::vector<KwArg> kw(std::vector<std::pair<const char*, PyValue>> pairs) {
  std::vector<KwArg> out;
  for (auto& [name, value] : pairs) out.push_back(KwArg{name, value});
  return out;
}

const double kInf = INFINITY;
// The integral of exp(-x**2) over the whole line; by symmetry each half line gives half of it.
const double kSqrtPi = 1.7724538509055159;

TEST(MpQuad, RealIntegrals) {
  const PyValue identity = real_fn([](double x) { return x; });
  const PyValue gauss = real_fn([](double x) { return std::exp(-x * x); });
  // The antiderivative is -2 * sqrt(1 - x), so the integral over [0, 1] is 2 although the function
  // has no finite value at 1. Doubles just below 1 are 2**-53 apart, and that last gap alone holds
  // about 2e-8 of the area, hence the looser tolerance of 1e-6 in its rows.
  const PyValue singular = real_fn([](double x) { return 1 / std::sqrt(1 - x); });
  struct Case {
    PyValue f;
    std::vector<double> at;
    std::vector<KwArg> options;
    double want;
    double tolerance;
    const char* label;
  };
  // Direction gives the sign: [1, 0] turns 0.5 into -0.5. Pieces add up, so {0, 1, 2} gives 0.5 +
  // 1.5 = 2, and the empty piece in {0, 0, 1} adds nothing.
  const std::vector<Case> cases = {
      {identity, {0, 1}, {}, 0.5, 1e-15, "x on [0, 1]"},
      {identity, {1, 0}, {}, -0.5, 1e-15, "x on [1, 0]"},
      {identity, {0, 1, 2}, {}, 2.0, 1e-15, "two pieces"},
      {identity, {0, 0, 1}, {}, 0.5, 1e-15, "a repeated point"},
      {identity, {0, 1}, kw({{"method", make_str("gauss-legendre")}}), 0.5, 1e-15, "Gauss-Kronrod by method"},
      {identity, {0, 1}, kw({{"method", make_int(1)}}), 0.5, 1e-15, "Gauss-Kronrod by a non-str method"},
      {gauss, {0, kInf}, {}, kSqrtPi / 2, 1e-14, "exp(-x**2) on [0, inf)"},
      {gauss, {-kInf, 0}, {}, kSqrtPi / 2, 1e-14, "exp(-x**2) on (-inf, 0]"},
      {gauss, {-kInf, kInf}, {}, kSqrtPi, 1e-14, "exp(-x**2) on the whole line"},
      {gauss, {kInf, 0}, kw({{"method", make_str("tanh-sinh")}}), -kSqrtPi / 2, 1e-14, "reversed infinite end"},
      {real_fn([](double x) { return std::sin(x); }), {0, M_PI}, {}, 2.0, 1e-14, "sin on [0, pi]"},
      {singular, {0, 1}, {}, 2.0, 1e-6, "singular at the upper end"},
      {singular, {1, 0}, {}, -2.0, 1e-6, "singular end given first"},
  };
  for (const Case& c : cases) {
    PyResult r = mp_quad(c.f, points(c.at), c.options);
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error().debug_text();
    ASSERT_TRUE(r->is(PyKind::Float)) << c.label;
    EXPECT_NEAR(r->as_float(), c.want, c.tolerance) << c.label;
  }
}

TEST(MpQuad, ComplexValuesAndErrorEstimates) {
  const PyValue complex_fn =
      make_function([](PyArgs args) -> PyResult { return make_complex(args[0].as_float(), 2 * args[0].as_float()); });
  PyResult z = mp_quad(complex_fn, points({0, 1}), {});
  ASSERT_TRUE(z.ok() && z->is(PyKind::Complex));
  EXPECT_NEAR(z->re(), 0.5, 1e-15);
  EXPECT_NEAR(z->im(), 1.0, 1e-15);

  // The kind of the result follows the integrated value, not the kind of the samples, which are
  // complex here.
  const PyValue zero_imag = make_function([](PyArgs args) -> PyResult { return make_complex(args[0].as_float(), 0); });
  PyResult f = mp_quad(zero_imag, points({0, 1}), {});
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f->is(PyKind::Float)) << "an imaginary part of exactly 0 gives a float";

  const PyValue identity = real_fn([](double x) { return x; });
  PyResult t = mp_quad(identity, points({0, 1}), kw({{"error", make_bool(true)}}));
  ASSERT_TRUE(t.ok() && t->is(PyKind::Tuple));
  ASSERT_EQ(t->tuple().items.size(), 2u);
  EXPECT_NEAR(t->tuple().items[0].as_float(), 0.5, 1e-15);
  ASSERT_TRUE(t->tuple().items[1].is(PyKind::Float));
  EXPECT_LE(t->tuple().items[1].as_float(), 1e-15);

  // maxdegree 1 leaves no second level to compare with, so the estimate is exactly 0 and says
  // nothing about accuracy. The int 1 switches the error option on just as True does.
  PyResult one_level = mp_quad(identity, points({0, 1}), kw({{"maxdegree", make_int(1)}, {"error", make_int(1)}}));
  ASSERT_TRUE(one_level.ok() && one_level->is(PyKind::Tuple));
  EXPECT_EQ(one_level->tuple().items[1].as_float(), 0.0) << "a single level reports no error";
}

TEST(MpQuad, DepthFollowsThePrecision) {
  // A jump inside the interval never lets the levels agree, so every level runs.
  int calls = 0;
  const PyValue step = real_fn([&calls](double x) {
    ++calls;
    return x < 0.3183098861837907 ? 0.0 : 1.0;
  });
  // Resets the shared counter before each run and returns it by value, so two calls inside one
  // EXPECT_EQ do not disturb each other. The number of samples stands in for the number of levels.
  auto count = [&](std::vector<KwArg> options) {
    calls = 0;
    PyResult r = mp_quad(step, points({0, 1}), options);
    EXPECT_TRUE(r.ok());
    return calls;
  };
  const int six = count(kw({{"maxdegree", make_int(6)}}));
  EXPECT_EQ(count({}), six) << "6 levels at 53 bits";
  EXPECT_EQ(count(kw({{"maxdegree", make_int(0)}})), six) << "0 gives the default";
  EXPECT_EQ(count(kw({{"maxdegree", make_bool(false)}})), six) << "False gives the default";
  // Shows that the count really depends on the depth; without this the equalities above could hold
  // even if maxdegree were ignored.
  EXPECT_LT(count(kw({{"maxdegree", make_int(5)}})), six);
  {
    PrecisionScope scope(100);
    EXPECT_EQ(count({}), count(kw({{"maxdegree", make_int(7)}}))) << "7 levels at 100 bits";
  }
  {
    PrecisionScope scope(200);
    EXPECT_EQ(count({}), count(kw({{"maxdegree", make_int(8)}}))) << "8 levels at 200 bits";
  }
}

TEST(MpQuad, Errors) {
  const PyValue identity = real_fn([](double x) { return x; });
  // Fails inside (0.5, 1): the failure must come back whichever way round
  // the interval is given.
  const PyValue failing = make_function([](PyArgs args) -> PyResult {
    if (args[0].as_float() > 0.5) return py_value_error("boom");
    return make_float(1.0);
  });
  const PyValue text_fn = make_function([](PyArgs) -> PyResult { return make_str("x"); });
  struct Case {
    PyValue f;
    PyValue at;
    PyError want;
    const char* label;
  };
  // An error from the integrand must come back as it was raised, even when the interval is
  // reversed or an infinite end is mapped to a finite one.
  const std::vector<Case> cases = {
      {identity, points({0}), py_type_error("quad needs at least two points"), "one point"},
      {identity, points({}), py_type_error("quad needs at least two points"), "no points"},
      {identity, make_list({make_int(0), make_str("1")}), py_type_error("a number is required"), "a str point"},
      {identity, make_int(3), py_type_error("object is not iterable"), "points not iterable"},
      {make_int(1), points({0, 1}), py_type_error("object is not callable"), "f not callable"},
      {text_fn, points({0, 1}), py_type_error("a number is required"), "f returns a str"},
      {failing, points({0, 1}), py_value_error("boom"), "failure inside [0, 1]"},
      {failing, points({1, 0}), py_value_error("boom"), "failure inside the reversed [1, 0]"},
      {failing, points({0, kInf}), py_value_error("boom"), "failure under the infinite-end map"},
  };
  for (const Case& c : cases) {
    PyResult r = mp_quad(c.f, c.at, {});
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.want) << c.label;
  }
}

TEST(QuadInterval, ValueAndErrorEstimate) {
  const PyValue gauss = real_fn([](double x) { return std::exp(-x * x); });
  // Unlike mp_quad, this takes two plain double limits and returns value and error together. The
  // imaginary part of a real integrand must stay exactly 0.
  PyResultOf<QuadEstimate> r = quad_interval(gauss, 0, kInf);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r->value.re, kSqrtPi / 2, 1e-15);
  EXPECT_EQ(r->value.im, 0.0);
  EXPECT_LE(r->error, 1e-14);
  // Equal limits give exact zeros for both value and error, so no tolerance is used.
  PyResultOf<QuadEstimate> zero = quad_interval(gauss, 2, 2);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->value.re, 0.0);
  EXPECT_EQ(zero->error, 0.0);
}

// mp_fsum has three outcomes: an empty optional when it declines, an error, or a sum. Each test of
// a result therefore looks at has_value before ok.
TEST(MpFsum, ExtendedModeSums) {
  std::vector<PyValue> values = {make_float(0.1), make_float(0.2), make_float(0.3)};
  EXPECT_FALSE(mp_fsum(values).has_value()) << "declines in double mode";

  PrecisionScope scope(100);
  std::optional<PyResult> r = mp_fsum(values);
  ASSERT_TRUE(r.has_value() && r->ok());
  ASSERT_TRUE((*r)->is(PyKind::Mpf));
  // The exact sum of the three doubles, rounded once to 100 bits.
  MpFloat want(100);
  // An MpFloat is stored in whole 64-bit words, so asking for 100 bits gives 128. Narrowing it by
  // hand makes the mpfr_set below round at 100 bits.
  mpfr_set_prec(want.raw(), 100);
  mpfr_t exact;
  // The lowest bit of the double 0.1 is 2**-56 and the sum stays below 1, so 256 bits hold every
  // step exactly. Adding in doubles would already round at 0.1 + 0.2.
  mpfr_init2(exact, 256);
  mpfr_set_d(exact, 0.1, MPFR_RNDN);
  mpfr_add_d(exact, exact, 0.2, MPFR_RNDN);
  mpfr_add_d(exact, exact, 0.3, MPFR_RNDN);
  mpfr_set(want.raw(), exact, MPFR_RNDN);
  mpfr_clear(exact);
  EXPECT_EQ(mpfr_cmp(value_mpf(**r).raw(), want.raw()), 0);

  // In extended mode an empty list is a sum of zero, not a reason to decline.
  std::optional<PyResult> empty = mp_fsum({});
  ASSERT_TRUE(empty.has_value() && empty->ok() && (*empty)->is(PyKind::Mpf));
  EXPECT_TRUE(mpfr_zero_p(value_mpf(**empty).raw()));

  // Integers, Fractions and bools mix, with True counting as 1: 1 + 1/2 + 1 = 2.5.
  std::vector<PyValue> mixed = {make_int(1), make_fraction(Rational(BigInt(1), BigInt(2))), make_bool(true)};
  std::optional<PyResult> m = mp_fsum(mixed);
  ASSERT_TRUE(m.has_value() && m->ok());
  EXPECT_EQ(mpf_to_f64(value_mpf(**m)), 2.5);

  // Once in extended mode, an element that is not a real number is an error rather than a decline,
  // even after valid elements.
  std::vector<PyValue> with_none = {make_int(1), make_none()};
  std::optional<PyResult> bad = mp_fsum(with_none);
  ASSERT_TRUE(bad.has_value() && !bad->ok());
  EXPECT_EQ(bad->error(), py_type_error("fsum of a non-number"));
  std::vector<PyValue> with_complex = {make_complex(1, 1)};
  EXPECT_EQ(mp_fsum(with_complex)->error(), py_type_error("fsum of a non-number"));
}

TEST(MpTableErrors, GammaAndFactorial) {
  // Comparing whole errors pins the message as well, which is just the bare function name.
  EXPECT_EQ(mp_gamma_error(), py_value_error("gamma"));
  EXPECT_EQ(mp_factorial_error(), py_value_error("factorial"));
}

}  // namespace pymp_quad_test
}  // namespace vq
