/*
 * Checks Taylor expansion of symbolic expressions and the derivatives built on it, along with
 * numeric differentiation of a callable, weak compositions and the reading of derivative orders.
 * Expressions are parsed or built by hand, expanded around seeded points, and mostly turned into
 * text by the show overloads, so that a result and a refusal can sit in the same table column.
 * Exact text is used where the arithmetic should be reproducible to the last bit, and a tolerance
 * where rounding is expected. The derivative cases rest on the coefficient cases, since a
 * derivative of order k is k! times the coefficient of order k.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "py/text.h"
#include "symbolic/symprint.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symmod/taylor.h"
#include "symbolic/symmod/derivatives.h"
#include "symbolic/symparse.h"
#include "sym_test_util.h"

namespace vq {
namespace symmod_taylor_test {

// A parse failure is recorded without stopping the test, and NaN stands in so the remaining rows
// still run. Since x, y and z parse everywhere, an "unknown symbol" row fails later, for lack of a
// seed or a listed name.
SymExpr read(const char* text) {
  static const std::vector<std::string> names = {"x", "y", "z"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : sym_nan();
}

// Lookup passed to the expansion as a callable. The transparent std::less<> lets find() take a
// string_view without building a string, and a missing name gives nullopt, which the "x + y" row
// sees as a Value error.
struct Seeds {
  std::map<std::string, SeriesSeed, std::less<>> seeds;
  std::optional<SeriesSeed> operator()(std::string_view name) const {
    auto it = seeds.find(name);
    if (it == seeds.end()) return std::nullopt;
    return it->second;
  }
};

// float_repr keeps the sign of zero and the last digit, so comparing this text is stricter than
// comparing doubles: -0.0 and 0.0 differ here.
std::string show(const BasicResult<std::vector<double>, EvalError>& r) {
  if (!r.ok()) return symtest::eval_error_tag(r.error());
  std::string s = "[";
  for (size_t i = 0; i < r.value().size(); ++i) s += (i ? ", " : "") + float_repr(r.value()[i]);
  return s + "]";
}

// Unlike the overload for coefficients, an error keeps its message as well as its kind, so wording
// is pinned by the rows that expect one.
std::string show(const PyResultOf<double>& r) { return r.ok() ? float_repr(r.value()) : r.error().debug_text(); }

TEST(SymmodTaylorTest, Coefficients) {
  // A seed is the value and the slope of the symbol along the expansion variable t. Here x = 2 +
  // t, so x**3 expands to 8 + 12t + 6t**2 + t**3.
  const Seeds at_x2{{{"x", {2.0, 1.0}}}};
  const Seeds at_x0{{{"x", {0.0, 1.0}}}};
  const Seeds at_xm1{{{"x", {-1.0, 1.0}}}};
  const Seeds at_x1{{{"x", {1.0, 1.0}}}};
  // Slope 0 holds both symbols constant, so every coefficient after the first has to vanish.
  const Seeds at_xy{{{"x", {2.0, 0.0}}, {"y", {3.0, 0.0}}}};
  const SymExpr cosh_x = sym_apply(SymFunc::Cosh, sym_symbol("x"));
  const SymExpr abs_x = sym_apply(SymFunc::Abs, sym_symbol("x"));
  const SymExpr cot_x = sym_apply(SymFunc::Cot, sym_symbol("x"));
  const SymExpr huge_power = sym_pow(sym_symbol("x"), sym_int(int64_t{1} << 40));
  const SymExpr huge_negative_power = sym_pow(sym_symbol("x"), sym_int(-(int64_t{1} << 40)));
  // 2**31 is refused for its cost even at order 0, where just the value is wanted.
  const SymExpr costly_power = sym_pow(sym_symbol("x"), sym_int(int64_t{1} << 31));
  struct Case {
    SymExpr e;
    // A reference, so the Seeds objects must be declared before the table and outlive it.
    const Seeds& seeds;
    // The highest order, not the length: n = 4 yields five coefficients, padded with zeros past
    // the degree of a polynomial.
    uint64_t n;
    const char* expected;
    const char* label;
  } cases[] = {
      {read("x**3"), at_x2, 4, "[8.0, 12.0, 6.0, 1.0, 0.0]", "cube"},
      {read("sin(x)"), at_x0, 5, "[0.0, 1.0, 0.0, -0.16666666666666666, 0.0, 0.008333333333333333]", "sine"},
      {read("exp(x)"), at_x0, 3, "[1.0, 1.0, 0.5, 0.16666666666666666]", "exponential"},
      {read("1/(1 - x)"), at_x0, 3, "[1.0, 1.0, 1.0, 1.0]", "geometric"},
      {read("log(x)"), at_x1, 3, "[0.0, 1.0, -0.5, 0.3333333333333333]", "logarithm"},
      {read("atan(x)"), at_x0, 3, "[0.0, 1.0, 0.0, -0.3333333333333333]", "arctangent"},
      {read("asin(x)"), at_x0, 3, "[0.0, 1.0, 0.0, 0.16666666666666666]", "arcsine"},
      {read("acos(x)"), at_x0, 1, "[1.5707963267948966, -1.0]", "arccosine"},
      {cosh_x, at_x0, 2, "[1.0, 0.0, 0.5]", "hyperbolic cosine"},
      {abs_x, at_xm1, 2, "[1.0, -1.0, -0.0]", "absolute value left of 0"},
      {read("x**3"), at_x2, 0, "[8.0]", "value alone"},
      {read("1/x"), at_x0, 2, "ZeroDivision", "reciprocal at 0"},
      {read("sqrt(x)"), at_x0, 2, "ZeroDivision", "square root at 0"},
      {read("sqrt(x)"), at_xm1, 2, "NotReal", "square root below 0"},
      {read("log(x)"), at_x0, 2, "ZeroDivision", "logarithm at 0"},
      {read("log(x)"), at_xm1, 2, "NotReal", "logarithm below 0"},
      {read("asin(x)"), at_x1, 2, "NotReal", "arcsine at its end"},
      {abs_x, at_x0, 2, "Value", "absolute value at 0"},
      {cot_x, at_x0, 2, "ZeroDivision", "cotangent at 0"},
      {read("x + y"), at_x0, 1, "Value", "unknown symbol"},
      {huge_power, at_x2, 1, "Overflow", "exponent beyond 32 bits"},
      {huge_negative_power, at_x2, 1, "Overflow", "negative exponent beyond 32 bits"},
      {read("x**3"), at_x2, 1001, "Overflow", "order beyond the bound"},
      {costly_power, at_x2, 1, "Overflow", "exponent whose products would run for hours"},
      {costly_power, at_x2, 0, "Overflow", "exponent whose products would run for hours, value alone"},
      {sym_pow(sym_symbol("x"), sym_int(536)), at_x1, 1000, "Overflow", "a power too costly at a high order"},
  };
  // The bound on powers weighs exponent and order together: exponent 536 is too much at order
  // 1000, while the exponent 10**6 further down passes at order 1.
  for (const auto& c : cases)
    EXPECT_EQ(show(taylor_coefficients(c.e, c.seeds, c.n)), c.expected) << c.label;

  // tanh far from 0: 1 - tanh^2 is sech^2 itself, never inf/inf nor a
  // difference of numbers near 1; exp, sinh and cosh whose value overflows
  // have no series.
  const Seeds at_x800{{{"x", {800.0, 1.0}}}};
  const SymExpr x = sym_symbol("x");
  auto tanh_of = [](SymExpr u) { return sym_apply(SymFunc::Tanh, std::move(u)); };
  const SymExpr pi_power = sym_pow(sym_pi(), sym_add({x, sym_int(1)}));
  // Dividing by 100 brings this back to tanh(800), so the saturation must be handled on the
  // argument's value and not on x itself.
  const Seeds at_x80000{{{"x", {80000.0, 1.0}}}};
  const struct {
    SymExpr e;
    const Seeds& seeds;
    uint64_t n;
    const char* expected;
    const char* label;
  } far[] = {
      {tanh_of(x), at_x800, 3, "[1.0, 0.0, 0.0, 0.0]", "tanh at 800"},
      {tanh_of(sym_mul({sym_num(SymNum::ratio(1, 100)), x})), at_x80000, 2, "[1.0, 0.0, 0.0]", "tanh(x/100) at 80000"},
      {sym_add({tanh_of(x), x}), at_x800, 3, "[801.0, 1.0, 0.0, 0.0]", "tanh(x) + x at 800"},
      {tanh_of(x), at_x0, 5, "[0.0, 1.0, 0.0, -0.3333333333333333, 0.0, 0.13333333333333333]", "tanh at 0"},
      {read("exp(x)"), at_x800, 2, "Overflow", "exp beyond the double range"},
      {cosh_x, at_x800, 2, "Overflow", "cosh beyond the double range"},
  };
  // In the sum row the saturated tanh adds exactly 1 to the value 800 and nothing to the slope,
  // giving 801 and 1.
  for (const auto& c : far) EXPECT_EQ(show(taylor_coefficients(c.e, c.seeds, c.n)), c.expected) << c.label;
  // Where tanh is within 1e-43 of 1 its coefficients are those of
  // 1 - 2 exp(-2u) (the next term is e**-200 smaller), computed apart.
  auto minus_two_exp = [](SymExpr u) { return sym_mul({sym_int(-2), sym_apply(SymFunc::Exp, std::move(u))}); };
  const struct {
    SymExpr tanh;
    SymExpr tail;
    // Held by value, since each row has its own expansion point.
    Seeds seeds;
  } saturated[] = {
      {tanh_of(sym_mul({sym_int(50), x})), minus_two_exp(sym_mul({sym_int(-100), x})), Seeds{{{"x", {1.0, 1.0}}}}},
      {tanh_of(pi_power), minus_two_exp(sym_mul({sym_int(-2), pi_power})), Seeds{{{"x", {2.6875, 1.0}}}}},
  };
  // For the first row u = 50, so 2*exp(-100) is about 7e-44. That is lost when subtracted from 1,
  // which is why the value must equal 1.0 exactly while the higher coefficients must still carry
  // the tail.
  for (const auto& c : saturated) {
    auto t = taylor_coefficients(c.tanh, c.seeds, 10);
    auto w = taylor_coefficients(c.tail, c.seeds, 10);
    ASSERT_TRUE(t.ok() && w.ok()) << sym_display(c.tanh);
    EXPECT_EQ(t.value()[0], 1.0) << sym_display(c.tanh);
    // Starts at 1 because the constant 1 is missing from the tail expression and affects just the
    // coefficient of order 0.
    for (size_t k = 1; k <= 10; ++k) {
      // Guards the division below: a tail coefficient that underflowed to 0 would make the ratio
      // meaningless.
      ASSERT_NE(w.value()[k], 0.0) << sym_display(c.tanh) << " c" << k;
      EXPECT_NEAR(t.value()[k] / w.value()[k], 1.0, 1e-9) << sym_display(c.tanh) << " c" << k;
    }
  }

  // x**y goes through exp(y*log(x)).
  BasicResult<std::vector<double>, EvalError> p = taylor_coefficients(read("x**y"), at_xy, 2);
  // The value 2**3 gets a tolerance since it passes through a logarithm and an exponential. The
  // slope is exactly 0 because both seeds are constant.
  ASSERT_TRUE(p.ok());
  EXPECT_NEAR(p.value()[0], 8.0, 1e-14);
  EXPECT_EQ(p.value()[1], 0.0);

  // Large whole powers still expand, one product after another, while the
  // work stays bounded: (1 + x/10**6)**(10**6) at 1 is close to e, and its
  // slope is that value over 1 + 10**-6.
  const SymExpr compound =
      sym_pow(sym_add({sym_int(1), sym_mul2(sym_num(SymNum::ratio(1, 1000000)), sym_symbol("x"))}), sym_int(1000000));
  BasicResult<std::vector<double>, EvalError> near_e = taylor_coefficients(compound, at_x1, 1);
  // The factor 10**6 from the power rule cancels the 10**-6 inside the base, leaving the base to
  // the power 10**6 - 1, hence the division by 1.000001.
  ASSERT_TRUE(near_e.ok());
  EXPECT_NEAR(near_e.value()[0], 2.718280469095753, 1e-9);
  EXPECT_NEAR(near_e.value()[1], 2.718280469095753 / 1.000001, 1e-9);
}

// Covers derivatives at a point, from plain values through mixed partials to orders whose
// factorial no longer fits a double. For example, x**3 at 2 has second coefficient 6, and 6 * 2!
// gives 12.
TEST(SymmodTaylorTest, DerivativesAtAPoint) {
  const std::vector<std::string> x = {"x"};
  const std::vector<std::string> xy = {"x", "y"};
  const std::vector<std::string> xyz = {"x", "y", "z"};
  struct Case {
    const char* e;
    const std::vector<std::string>& names;
    // The point and the orders run parallel to names, one entry per variable; order 0 leaves that
    // variable undifferentiated.
    std::vector<double> point;
    std::vector<uint64_t> orders;
    const char* expected;
    const char* label;
  } cases[] = {
      {"x**3", x, {2.0}, {2}, "12.0", "second derivative"},
      {"sin(x)", x, {0.0}, {3}, "-1.0", "third derivative"},
      {"x**3", x, {2.0}, {0}, "8.0", "value"},
      {"x*y", xy, {1.0, 2.0}, {1, 1}, "1.0", "mixed partial"},
      {"x**2*y**3", xy, {1.0, 2.0}, {0, 2}, "12.0", "one active variable of two"},
      {"1/x", x, {0.0}, {0}, "ZeroDivision", "value at a pole"},
      {"sqrt(x)", x, {-1.0}, {0}, "Value(\"the expression is not real there\")", "not real"},
      {"log(x)", x, {0.0}, {0}, "ZeroDivision", "logarithm at 0"},
      {"x + z", x, {1.0}, {1}, "Value(\"the expression is not defined there (ValueError)\")", "unknown symbol"},
      {"x", x, {1.0}, {1001}, "Unsupported(\"a derivative of an order above 1000\")", "order beyond the bound"},
      {"x", x, {1.0}, {UINT64_MAX}, "Unsupported(\"a derivative of an order above 1000\")", "order 2**64 - 1"},
      {"x*y", xy, {1.0, 1.0}, {600, 600}, "Unsupported(\"a derivative of an order above 1000\")",
       "total order beyond the bound"},
      {"x*y*z", xyz, {1.0, 1.0, 1.0}, {30, 30, 30}, "Unsupported(\"a mixed derivative of order 90 in 3 variables\")",
       "too many unknowns"},
      // Two variables are sampled along 7 distinct lines: from order 7 on no
      // term is determined (least squares answered -168 here, not 2880).
      {"x**4*y**5", xy, {1.0, 1.0}, {4, 5},
       "Value(\"the mixed derivative is not determined by the sampled directions\")", "too few lines in two variables"},
      {"x*y", xy, {1.0, 1.0}, {100, 100},
       "Value(\"the mixed derivative is not determined by the sampled directions\")", "a high mixed order"},
  };
  // The bound of 1000 applies to the total order, so 600 + 600 is refused although each part is
  // allowed. Order 90 in three variables would mean 92*91/2 = 4186 unknown terms.
  for (const Case& c : cases)
    EXPECT_EQ(show(sym_derivatives_at(read(c.e), c.names, c.point, c.orders)), c.expected) << c.label;
  // At x = 1 the power is just 1, so the refusal comes from the size of the exponent and not from
  // an overflowing value. The expansion's Overflow surfaces as a Value error that names
  // OverflowError.
  for (int64_t k : {int64_t{1} << 40, int64_t{1} << 31})
    EXPECT_EQ(show(sym_derivatives_at(sym_pow(sym_symbol("x"), sym_int(k)), x, std::vector<double>{1.0},
                                      std::vector<uint64_t>{1})),
              "Value(\"the expression is not defined there (OverflowError)\")")
        << k;

  // From order 171 on the factorial leaves the double range: a zero
  // coefficient still gives 0 (not 0 * inf), and a tiny one a finite value.
  EXPECT_EQ(show(sym_derivatives_at(read("x**3"), x, std::vector<double>{2.0}, std::vector<uint64_t>{1000})), "0.0");
  // 170! is about 7.26e306 and still fits a double; 171 is the first order whose factorial does
  // not.
  EXPECT_EQ(show(sym_derivatives_at(read("x**3"), x, std::vector<double>{2.0}, std::vector<uint64_t>{171})), "0.0");
  PyResultOf<double> tiny = sym_derivatives_at(read("1/(10 - x)"), x, std::vector<double>{0.0},
                                               std::vector<uint64_t>{200});
  // The coefficient of order k is 10**-(k+1), so order 200 multiplies 1e-201 by 200!, which is
  // about 7.9e374. The product fits although the factorial alone does not.
  ASSERT_TRUE(tiny.ok());
  EXPECT_NEAR(tiny.value() / 7.886578673647905e173, 1.0, 1e-12);  // 200!/10**201
  // Here the coefficients are 1, so the derivative is 171! itself: a true overflow is reported as
  // inf, not as an error.
  EXPECT_EQ(show(sym_derivatives_at(read("1/(1 - x)"), x, std::vector<double>{0.0}, std::vector<uint64_t>{171})),
            "inf");

  // A coefficient below the double range (1/180! for exp) is taken again
  // along a stretched line instead of reading as a zero derivative; a
  // derivative that is itself below the range stays 0.
  const struct {
    const char* e;
    double at;
    uint64_t order;
    double expected;
    // Relative to the expected value; 0 asks for exact equality.
    double tolerance;
  } tiny_coefficients[] = {
      {"exp(x)", 0.0, 180, 1.0, 1e-13},
      {"exp(x)", 0.0, 1000, 1.0, 1e-12},
      {"exp(2*x)", 0.0, 300, std::ldexp(1.0, 300), 1e-12},
      {"sin(x)", 0.0, 201, 1.0, 1e-13},
      {"sin(x)", 0.0, 200, 0.0, 0.0},
      {"sin(x)", 0.0, 203, -1.0, 1e-13},
      {"exp(x)", 0.0, 178, 1.0, 1e-13},
      {"exp(x/2)", 0.0, 170, std::ldexp(1.0, -170), 1e-12},
      {"exp(x/100)", 0.0, 180, 0.0, 0.0},
      {"x**3", 2.0, 200, 0.0, 0.0},
  };
  // 1/178! is about 1.6e-325 and rounds to 0, which makes 178 the first order at which the plain
  // coefficient of exp(x) vanishes. The derivative of exp(x/100) at order 180 is 1e-360, below the
  // smallest double, so 0 is correct there.
  for (const auto& c : tiny_coefficients) {
    PyResultOf<double> r = sym_derivatives_at(read(c.e), x, std::vector<double>{c.at}, std::vector<uint64_t>{c.order});
    ASSERT_TRUE(r.ok()) << c.e;
    // An expected 0 cannot serve as a divisor, so those rows are compared directly.
    if (c.tolerance == 0.0) {
      EXPECT_EQ(r.value(), c.expected) << c.e << " order " << c.order;
    } else {
      // The expected values reach from 2**-170 to 2**300, so an absolute tolerance would be
      // useless.
      EXPECT_NEAR(r.value() / c.expected, 1.0, c.tolerance) << c.e << " order " << c.order;
    }
  }

  // Mixed partials through the least-squares fit agree with the exact values.
  PyResultOf<double> d = sym_derivatives_at(read("x**2*y**3 + sin(x*y)"), xy, std::vector<double>{1.0, 2.0},
                                            std::vector<uint64_t>{1, 2});
  ASSERT_TRUE(d.ok());
  // d/dx d2/dy2: 6*2*x*y ... = 12*y*x + (-2*x*sin(xy) - x**2*y*cos(xy)) at (1, 2)
  const double exact = 12.0 * 2.0 + (-2.0 * std::sin(2.0) - 2.0 * std::cos(2.0));
  EXPECT_NEAR(d.value(), exact, 1e-9);

  // The largest order two variables determine, and a term that three
  // variables still determine at order 7 although others of that order are not.
  struct Determined {
    const char* e;
    const std::vector<std::string>& names;
    std::vector<uint64_t> orders;
    // 36 is 3! * 3!, and 72 is 1**2 * 2**3 * 3**2, the inner factors raised to their orders. In
    // two variables a total order of 6 has seven terms, as many as there are sampled lines.
    double exact;
  } determined[] = {
      {"x**3*y**3", xy, {3, 3}, 36.0},
      {"exp(x + 2*y + 3*z)", xyz, {2, 3, 2}, 72.0},
  };
  for (const Determined& c : determined) {
    PyResultOf<double> r =
        sym_derivatives_at(read(c.e), c.names, std::vector<double>(c.names.size(), 0.0), c.orders);
    ASSERT_TRUE(r.ok()) << c.e;
    EXPECT_NEAR(r.value() / c.exact, 1.0, 1e-12) << c.e;
  }
}

// Lists the ways to write a total as an ordered sum of non-negative parts, in lexicographic order;
// zeros count, so three parts summing to 2 give six lists.
TEST(SymmodTaylorTest, WeakCompositions) {
  std::vector<std::vector<uint64_t>> expected = {{0, 0, 2}, {0, 1, 1}, {0, 2, 0}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}};
  EXPECT_EQ(weak_compositions(3, 2), expected);
  EXPECT_EQ(weak_compositions(1, 5), (std::vector<std::vector<uint64_t>>{{5}}));
  // No parts sum to 0 in exactly one way, the empty list, and to 1 in none. The two results must
  // not be confused.
  EXPECT_EQ(weak_compositions(0, 0).size(), 1u);
  EXPECT_TRUE(weak_compositions(0, 1).empty());
}

TEST(SymmodTaylorTest, NumericDerivative) {
  // Records each argument so that the order and the exact position of the samples can be checked,
  // not just the result.
  std::vector<double> calls;
  PyValue square = make_function([&](PyArgs args) -> PyResult {
    calls.push_back(args[0].as_float());
    return make_float(args[0].as_float() * args[0].as_float());
  });
  struct Case {
    // The rows follow 0.1 * max(1, |x|): 3.0 gives 0.30000000000000004 after rounding, -20 gives
    // 2.0, and anything within 1 of zero gives 0.1.
    double x, first_step;
  } cases[] = {{3.0, 0.30000000000000004}, {0.0, 0.1}, {0.5, 0.1}, {-20.0, 2.0}};
  for (const Case& c : cases) {
    calls.clear();
    PyResultOf<double> d = numeric_derivative(square, c.x);
    ASSERT_TRUE(d.ok());
    EXPECT_NEAR(d.value(), 2.0 * c.x, 1e-9) << c.x;
    // The first two calls are indexed below, so fewer must stop the test. Further calls are
    // allowed and their number is not pinned.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], c.x + c.first_step) << "x + h first";
    EXPECT_EQ(calls[1], c.x - c.first_step);
  }
  PyValue failing = make_function([](PyArgs) -> PyResult { return py_value_error("inside f"); });
  // An error raised inside the function comes back unchanged, and a value that cannot be called
  // gives a Type error instead of a number.
  EXPECT_EQ(show(numeric_derivative(failing, 1.0)), "Value(\"inside f\")");
  EXPECT_EQ(show(numeric_derivative(make_int(1), 1.0)), "Type(\"object is not callable\")");
}

// Fractions are cut toward zero, negatives and NaN become 0, and anything too large, infinity
// included, becomes 2**64 - 1. That last value is the one the derivative table refuses as an order
// above 1000.
TEST(SymmodTaylorTest, OrderReader) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<PyValue> values = {make_int(3),         make_float(2.9), make_float(-1.0),     make_float(NAN),
                                       make_float(1e30),    make_float(inf), make_bool(true),      make_str("2")};
  const std::vector<std::string> expected = {"3", "2", "0", "0", "18446744073709551615", "18446744073709551615",
                                             "1", "Type(\"a number is required\")"};
  size_t cursor = 0;
  std::vector<std::string> got;
  // The reader advances the cursor itself and ends with nullopt. The string comes last, so the
  // loop also shows that the cursor moves past a value that fails.
  while (std::optional<PyResultOf<uint64_t>> v = u64_values_next(values, &cursor))
    got.push_back(v->ok() ? std::to_string(v->value()) : v->error().debug_text());
  EXPECT_EQ(got, expected);
}

}  // namespace symmod_taylor_test
}  // namespace vq
