#include "series/pylimit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "py/text.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symmod/limit.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"

namespace vq {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

SymExpr parse(const char* text) {
  static const std::vector<std::string> names = {"x", "a", "t"};
  SymTextResult r = parse_expression_text(text, names);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : sym_nan();
}

SymExpr abs_of(const SymExpr& e) { return sym_apply(SymFunc::Abs, e); }
SymExpr x_to(int64_t k) { return sym_pow(sym_symbol("x"), sym_int(k)); }
SymExpr over(int64_t k) { return sym_number(Rational(BigInt(1), BigInt(k))); }

// (sin(x) - x + x**3/3! - x**5/5! + x**7/7! - x**9/9!)/x**11, beyond what the
// text reader takes.
SymExpr sine_remainder_quotient() {
  const SymExpr x = sym_symbol("x");
  SymExpr top = sym_add({sym_apply(SymFunc::Sin, x), sym_neg(x), sym_mul2(over(6), x_to(3)),
                         sym_neg(sym_mul2(over(120), x_to(5))), sym_mul2(over(5040), x_to(7)),
                         sym_neg(sym_mul2(over(362880), x_to(9)))});
  return sym_div(top, x_to(11));
}

std::string shown(const PyResult& r) { return r.ok() ? py_repr(r.value()) : r.error().debug_text(); }

// limit(e, x, point[, direction]) through the module by name.
std::string limit(const SymExpr& e, PyValue point, std::optional<PyValue> direction = std::nullopt) {
  std::vector<PyValue> args = {sym_expr_value(e), make_str("x"), std::move(point)};
  if (direction) args.push_back(std::move(*direction));
  return shown(sympy_call("limit", args));
}
std::string limit(const char* e, PyValue point, std::optional<PyValue> direction = std::nullopt) {
  return limit(parse(e), std::move(point), std::move(direction));
}

PyValue zero() { return make_int(0); }
PyValue oo() { return make_float(kInf); }
PyValue minus_oo() { return make_float(-kInf); }
PyValue dir(const char* d) { return make_str(d); }

std::string at_point(const char* reason) {
  return "Unsupported(\"limit at a point: NotModelled(\"" + std::string(reason) + "\")\")";
}
std::string at_infinity(const char* reason) {
  return "Unsupported(\"limit at infinity: NotModelled(\"" + std::string(reason) + "\")\")";
}

constexpr const char* kUndetermined = "Value(\"the limit does not exist or could not be determined\")";

TEST(Limit, Values) {
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {limit("sin(x)/x", zero()), "1"},
      {limit("1/x", zero()), "zoo"},
      {limit("1/x", zero(), dir("+-")), "zoo"},
      {limit(sym_div(abs_of(parse("x")), parse("x")), zero(), dir("+-")),
       "Value(\"The limit does not exist since left hand limit = -1 and right hand limit = 1\")"},
      {limit("sin(1/x)", zero()), kUndetermined},
      {limit("sin(x)", oo()), kUndetermined},
      {limit("x*sin(x)", minus_oo()), kUndetermined},
      {limit("x", oo()), "zoo"},
      {limit("exp(-x)", oo()), "0"},
      {limit("(1 + 1/x)**x", oo()), "E"},
      {limit("atan(x)", oo()), "pi/2"},
      {limit(sym_apply(SymFunc::Tanh, sym_symbol("x")), minus_oo()), "-1"},
      {limit(sym_apply(SymFunc::Cosh, sym_symbol("x")), minus_oo()), "zoo"},
      {limit("tan(x)", oo()), at_infinity("this function of a growing argument")},
      {limit(abs_of(parse("x")), zero(), dir("-")), "0"},
      {limit("exp(exp(-1/x))", zero()), "1"},
      {limit("exp(-1/x)", zero()), "0"},
      {limit("exp(-1/x)", zero(), dir("-")), "zoo"},
      {limit("log(x)", zero()), at_point("a logarithm of a power of t")},
      {limit("log(-1 + x)", zero()), at_point("a logarithm of a non-positive value")},
      {limit("sqrt(x)", zero(), dir("-")), at_point("a fractional power of a negative leading coefficient")},
      {limit("exp(1/x) - exp(2/x)", zero()), at_point("exponentially large terms of opposite sign")},
      // The expansion cancels past its kept order; the leading Taylor terms
      // of numerator and denominator are both of order 11.
      {limit(sine_remainder_quotient(), zero()), "-1/39916800"},
      // Through the fallback, which looks at neither the direction nor
      // analyticity: x**x at 0 substitutes to 1.
      {limit("x**x", zero()), "1"},
      {limit("sin(x)/x", make_float(0.0)), "1"},
      {limit("(x**2 - 1)/(x - 1)", make_int(1), dir("+-")), "2"},
      {limit("1/x", zero(), dir("x")), "zoo"},
      {limit("sin(x)/x", oo()), "0"},
      {limit("x/(2*x + 1)", oo()), "1/2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Limit, Arguments) {
  const PyValue e = sym_expr_value(parse("sin(x)/x"));
  EXPECT_EQ(shown(sympy_call("limit", std::vector<PyValue>{e})), "Type(\"limit() needs a variable\")");
  EXPECT_EQ(shown(sympy_call("limit", std::vector<PyValue>{e, make_str("x")})), "Type(\"limit() needs a point\")");
  EXPECT_EQ(shown(sympy_call("limit", std::vector<PyValue>{e, make_str("x"), zero(), make_int(5)})),
            "Type(\"limit() direction\")");
}

// A series as "{e: c, ...} O(order)", "exp_small", "exp_large(+1)", ...
std::string text(const SeriesResult& r) {
  if (!r.ok()) return r.error().debug_text();
  const AsymSeries& s = r.value();
  switch (s.kind) {
    case AsymSeries::Kind::ExpSmall:
      return "exp_small";
    case AsymSeries::Kind::ExpLarge:
      return s.sign > 0 ? "exp_large(+1)" : "exp_large(-1)";
    case AsymSeries::Kind::Oscillating:
      return "oscillating";
    case AsymSeries::Kind::Terms:
      break;
  }
  std::string out = "{";
  for (const auto& [e, c] : s.terms) out += (out.size() > 1 ? ", " : "") + e.to_string() + ": " + sym_display(c);
  out += "}";
  if (s.order) out += " O(" + s.order->to_string() + ")";
  return out;
}

AsymSeries terms(std::initializer_list<std::pair<int, const char*>> items, std::optional<int> order = std::nullopt) {
  std::map<Rational, SymExpr> m;
  for (const auto& [e, c] : items) m.emplace(Rational(e), parse(c));
  AsymSeries s = series_from_terms(std::move(m));
  if (order) s.order = Rational(*order);
  return s;
}

TEST(AsymptoticSeries, Arithmetic) {
  EXPECT_EQ(text(series_multiply(terms({{0, "1"}, {1, "1"}}), terms({{0, "1"}, {1, "-1"}}))), "{0: 1, 2: -1} O(8)");
  EXPECT_EQ(text(series_multiply(terms({{0, "1"}, {1, "1"}}, 3), terms({{0, "1"}}, 2))), "{0: 1, 1: 1} O(2)");
  EXPECT_EQ(text(series_multiply(terms({{-1, "1"}}), terms({{1, "1"}, {9, "1"}}))), "{0: 1} O(8)");
  EXPECT_EQ(text(series_apply_function(SymFunc::Sin, terms({{1, "1"}}))), "{1: 1, 3: -1/6, 5: 1/120, 7: -1/5040} O(9)");
  EXPECT_EQ(text(series_product(AsymSeries::oscillating(), terms({{2, "1"}, {3, "1"}}))), "{} O(2)");
  EXPECT_EQ(text(series_product(AsymSeries::oscillating(), terms({{0, "1"}}))), "oscillating");
  EXPECT_EQ(text(series_sum(AsymSeries::exp_large(1), AsymSeries::exp_large(-1))),
            "NotModelled(\"exponentially large terms of opposite sign\")");
  EXPECT_EQ(text(series_product(AsymSeries::exp_large(1), AsymSeries::exp_small())),
            "NotModelled(\"exponentially large times exponentially small\")");
  EXPECT_EQ(text(series_product(AsymSeries::exp_large(1), terms({{2, "-3"}}))), "exp_large(-1)");
  EXPECT_EQ(text(series_sum(AsymSeries::oscillating(), terms({{-1, "1"}}))), "{-1: 1}");

  const BasicResult<LeadingSplit, NotModelled> split = split_leading_term(terms({{2, "3"}, {3, "6"}}));
  ASSERT_TRUE(split.ok());
  EXPECT_EQ(split->e0.to_string(), "2");
  EXPECT_EQ(sym_display(split->c0), "3");
  EXPECT_EQ(text(split->u), "{1: 2}");
}

TEST(AsymptoticSeries, JudgingCoefficients) {
  // A coefficient that is no number is judged by its double.
  EXPECT_EQ(text(normalise_series(terms({{0, "exp(-46)"}}))), "{0: exp(-46)}");
  EXPECT_EQ(text(normalise_series(terms({{0, "sin(pi/7)**2 + cos(pi/7)**2 - 1"}}))),
            "NotModelled(\"a coefficient is not decidably zero or nonzero\")");
  EXPECT_EQ(text(normalise_series(terms({{0, "a"}}))), "NotModelled(\"a coefficient is not decidably zero or nonzero\")");
  EXPECT_EQ(text(normalise_series(terms({{1, "1"}, {3, "5"}}, 2))), "{1: 1} O(2)");
}

TEST(AsymptoticSeries, TaylorLeadingTerm) {
  const auto x13 = taylor_leading_term(x_to(13), "x", sym_int(0));
  EXPECT_FALSE(x13.has_value());
  const auto cubic = taylor_leading_term(parse("x**3 - x**4"), "x", sym_int(0));
  ASSERT_TRUE(cubic.has_value());
  EXPECT_EQ(cubic->first, 3);
  EXPECT_EQ(sym_display(cubic->second), "1");
  EXPECT_FALSE(taylor_leading_term(parse("1/x"), "x", sym_int(0)).has_value());
  EXPECT_EQ(sym_display(sym_substitute(parse("x**2 + a"), "x", sym_int(3))), "a + 9");
}

}  // namespace
}  // namespace vq
