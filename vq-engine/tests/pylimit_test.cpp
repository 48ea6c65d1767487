#include "series/pylimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "py/text.h"
#include "series/pylimit/entry.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symmod/limit.h"
#include "symbolic/symparse.h"
#include "symbolic/symprint.h"
#include "thread_cpu.h"
#include "xorshift.h"

namespace vq {
namespace pylimit_test {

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

// An oscillating factor makes a product vanish only when the rest of it
// vanishes faster than the oscillation grows; otherwise there is no limit,
// whatever order the factors are multiplied in.
TEST(Limit, OscillatingFactors) {
  struct Case {
    const char* e;
    bool at_infinity;
    std::string expected;
  } cases[] = {
      // The rest tends to a nonzero number or grows.
      {"log(1+x)/x*sin(1/x)", false, kUndetermined},
      {"tan(x)/x*cos(1/x)", false, kUndetermined},
      {"atan(x)/x*cos(1/x)", false, kUndetermined},
      {"atan(x)*sin(1/x)/x**(3/2)", false, kUndetermined},
      {"tan(x)/x**2*cos(1/x)", false, kUndetermined},
      {"sqrt(1+x)*asin(x)/x*sin(1/x**2)", false, kUndetermined},
      {"log(1+x)/x*cos(1/sqrt(x))", false, kUndetermined},
      {"x*log(1+1/x)*sin(x)", true, kUndetermined},
      {"x*tan(1/x)*cos(x)", true, kUndetermined},
      {"sin(x)/x*sin(1/x)", false, kUndetermined},
      // An oscillation that grows without bound stays so inside exp.
      {"exp(sin(1/x)/x)*x", false, kUndetermined},
      // ... and is not outweighed by a term that grows as fast.
      {"(x + cos(sqrt(x)))*cos(x) + (1 + x)", true, kUndetermined},
      // An oscillation of exponential size is outweighed only by a larger
      // exponential, and vanishes only with a faster vanishing factor.
      {"exp(1/x) + exp(1/x)*sin(1/x)", false, kUndetermined},
      {"exp(2/x) + exp(1/x)*sin(1/x)", false, "zoo"},
      {"exp(1/x)*sin(1/x)*exp(-2/x)", false, "0"},
      {"(exp(2/x) + exp(1/x)*sin(1/x))*exp(-3/(2*x))", false,
       at_point("exponentially large times exponentially small")},
      // A growing term leads a sum with an oscillation only up to its size.
      {"(x + sin(x))**2 - x**2", true, at_infinity("the leading term cancels beyond the kept order")},
      {"(x + sin(x))/x", true, "1"},
      // The rest vanishes.
      {"atan(x)*sin(1/x)", false, "0"},
      {"log(1+x)*sin(1/x)", false, "0"},
      {"sin(1/x)/x*(1 - cos(x))", false, "0"},
      {"x*tan(1/x)*cos(x)/x**(1/2)", true, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(limit(c.e, c.at_infinity ? oo() : zero(), dir("+")), c.expected) << c.e;
}

// An exponentially small term dropped beside a power series leaves its mark:
// what cancels the series down to it is exponentially small, not zero, and
// an exponentially large factor then decides by the sizes of the two.
TEST(Limit, ExponentiallySmallRemainders) {
  const std::string cancelled = at_infinity("exponentially large times exponentially small");
  const std::string cancelled_at_point = at_point("exponentially large times exponentially small");
  // tanh(a x) - 1, beyond what the text reader takes.
  auto tanh_less_one = [](const char* ax) { return sym_add({sym_apply(SymFunc::Tanh, parse(ax)), sym_int(-1)}); };
  struct Case {
    SymExpr e;
    const char* point;  // "oo", "0+" or "0-"
    std::string expected;
  } cases[] = {
      // True values: 1, E, exp(-1), oo, -1/2, 1, 1, -1, oo, 1, 1.
      {parse("exp(x)*log(1+exp(-x))"), "oo", cancelled},
      {parse("(1+exp(-x))**exp(x)"), "oo", cancelled},
      {parse("(1-exp(-x))**exp(x)"), "oo", cancelled},
      {parse("(1+exp(-x))**exp(2*x)"), "oo", cancelled},
      {parse("exp(2*x)*(cos(exp(-x))-1)"), "oo", cancelled},
      {parse("exp(x)*sin(exp(-x))"), "oo", cancelled},
      {parse("exp(x)*(exp(exp(-x))-1)"), "oo", cancelled},
      {parse("exp(x)*(atan(exp(x))-pi/2)"), "oo", cancelled},
      {parse("log(1+x*exp(-x))*exp(x)"), "oo", cancelled},
      {parse("exp(1/x)*log(1+exp(-1/x))"), "0+", cancelled_at_point},
      {parse("atan(exp(1/x))*exp(-1/x)"), "0-", cancelled_at_point},
      // What the mark keeps.
      {parse("1 + exp(-x)"), "oo", "1"},
      {parse("exp(exp(-x))"), "oo", "1"},
      {parse("atan(exp(1/x))*exp(-1/x)"), "0+", "0"},
      {sym_mul2(parse("x"), tanh_less_one("x")), "oo", "0"},
      // The large factor grows slower than the small one vanishes.
      {parse("exp(sqrt(x))*sin(exp(-x))"), "oo", "0"},
      {parse("exp(sqrt(x))*(atan(exp(x))-pi/2)"), "oo", "0"},
      {parse("exp(sqrt(x))*(cos(exp(-sqrt(x)))-1)"), "oo", "0"},  // cos(u) - 1 is of the size u**2
      {sym_mul2(parse("exp(x)"), tanh_less_one("x")), "oo", "0"},  // tanh(y) - 1 is of the size exp(-2 y)
      {sym_mul2(parse("exp(2*x)"), tanh_less_one("x")), "oo", cancelled},  // true -2
      // The exponentials cancel and a power of t decides.
      {parse("exp(x)/x*sin(exp(-x))"), "oo", "0"},
      {parse("exp(x)*x*sin(exp(-x))"), "oo", cancelled},
  };
  for (const Case& c : cases) {
    const std::string_view point = c.point;
    const std::string got = point == "oo" ? limit(c.e, oo()) : limit(c.e, zero(), dir(point == "0+" ? "+" : "-"));
    EXPECT_EQ(got, c.expected) << sym_display(c.e) << " at " << point;
  }
}

// Nested functions of a fractional power: each composition multiplies the
// coefficients of the one inside, and their expressions share most of their
// parts. These took from 20 seconds to minutes.
TEST(Limit, NestedFunctionsOfRoots) {
  struct Case {
    const char* e;
    const char* expected;
  } cases[] = {
      {"exp(sin(1 + sqrt(x)))", "exp(sin(1))"},
      {"sin(sin(1 + sqrt(x)))", "sin(sin(1))"},
      {"sin(sin(-2 + sqrt(x)))", "-sin(sin(2))"},
      {"atan(sin(((x-1)+(x-1))+((x)**(1/2))))", "-atan(sin(2))"},
      {"sin(sin(sin(sin(1 + sqrt(x)))))", "sin(sin(sin(sin(1))))"},
      // Beyond the value: the leading term of a difference.
      {"(sin(sin(1 + sqrt(x))) - sin(sin(1)))/sqrt(x)", "cos(1)*cos(sin(1))"},
      // Expansions past their allowance: a continuous expression has its
      // value at the point, any other no decided limit.
      {"log(sin(exp(sqrt(sqrt(x)) + cos(x))))", "log(sin(E))"},
      {"exp(sin(cos(atan(1 + x**(1/3)))))", "exp(sin(sqrt(2)/2))"},
      {"log(sin(exp(sqrt(sqrt(x)) + cos(x))))/x", kUndetermined},
      {"exp(sin(cos(atan(1 + x**(1/3)))))*log(x)", kUndetermined},
  };
  for (const Case& c : cases) EXPECT_EQ(limit(c.e, zero(), dir("+")), c.expected) << c.e;
  // At infinity an expansion past its allowance decides nothing.
  EXPECT_EQ(limit("atan(atan(((atan(2) + atan((x - 1))) - sqrt(x))))", oo()), kUndetermined);
}

// Continuity is judged node by node, from the side of the limit; anything
// doubtful is refused.
TEST(Limit, ValueByContinuity) {
  struct Case {
    const char* e;
    int point;
    int side;
    const char* expected;  // nullptr: not judged continuous
  } cases[] = {
      {"exp(sin(1 + sqrt(x)))", 0, 1, "exp(sin(1))"},
      {"sqrt(x)", 0, 1, "0"},
      {"sqrt(x)", 0, -1, nullptr},
      {"sqrt(-x)", 0, -1, "0"},
      {"sqrt(sqrt(x)) + x**(3/2)", 0, 1, "0"},
      {"sqrt(1 - x)", 1, -1, "0"},
      {"sqrt(1 - x)", 1, 1, nullptr},
      {"sqrt(sqrt(x) - x)", 0, 1, nullptr},  // positive near 0, but not by its form
      {"log(x)", 0, 1, nullptr},
      {"log(x)", 1, 1, "0"},
      {"1/x", 0, 1, nullptr},
      {"1/(x - 1)", 0, 1, "-1"},
      {"sqrt(x)*log(x)", 0, 1, nullptr},
      {"1/sqrt(x)", 0, 1, nullptr},
      {"asin(x + 1)", 0, 1, nullptr},
      {"asin(x)", 0, 1, "0"},
      {"tan(x + 1)", 0, 1, "tan(1)"},
      {"log(sin(x)**2 + cos(x)**2 - 1)", 1, 1, nullptr},  // log of an exact zero in other words
      {"(x + 1)**x", 0, 1, "1"},
      {"x**x", 0, 1, nullptr},
      {"sin(1/x)", 0, 1, nullptr},
      {"a*x", 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<SymExpr> v = value_by_continuity(parse(c.e), "x", sym_int(c.point), c.side);
    if (c.expected == nullptr) {
      EXPECT_FALSE(v.has_value()) << c.e << " gave " << sym_display(*v);
    } else {
      ASSERT_TRUE(v.has_value()) << c.e;
      EXPECT_EQ(sym_display(*v), c.expected) << c.e;
    }
  }
}

// ---- Bounded work on short random expressions ----

// Nested sin, cos, exp, log, atan and sqrt of x, x - 1, 1/x and a few more
// leaves, with sums, differences, products and quotients.
std::string random_expression(Xorshift& r, int depth) {
  static const char* const leaves[] = {"x", "sqrt(x)", "(x - 1)", "1/x", "x", "2", "(1 + x)", "x**2"};
  static const char* const functions[] = {"sin", "cos", "exp", "log", "atan", "sqrt"};
  static const char* const operators[] = {" + ", "*", " - ", "/"};
  const int k = r.below(10);
  if (depth <= 0 || k < 3) return leaves[r.below(8)];
  // Each draw is a statement of its own: the operands of one expression are
  // evaluated in an order that differs between compilers.
  if (k < 7) {
    const char* f = functions[r.below(6)];
    const std::string argument = random_expression(r, depth - 1);
    return std::string(f) + "(" + argument + ")";
  }
  const int op = r.below(4);
  std::string a = random_expression(r, depth - 1);
  std::string b = random_expression(r, depth - 1);
  if (op == 0 && r.below(3) == 0) a = std::to_string(r.below(3) - 1);
  return "(" + a + operators[op] + b + ")";
}

// e at x in doubles; nothing where it has no finite value.
std::optional<double> value_at(const SymExpr& e, double x) {
  auto lookup = [x](std::string_view) -> std::optional<double> { return x; };
  const BasicResult<double, EvalError> v = sym_eval_f64(e, lookup);
  if (!v.ok() || !std::isfinite(v.value())) return std::nullopt;
  return v.value();
}

// Whether a limit agrees with the values of e approaching the point: at
// a + side*h for h = 1e-4, 1e-8, 1e-12, or at 1e4, 1e8, 1e12 towards
// infinity. A finite limit agrees when one value is within 5% of it (of 1 for
// small limits) or the distances keep shrinking (slowly, for x**(1/16) or
// 1/log(x)); zoo when the magnitudes grow. A sanity check, not a proof:
// without three finite values it agrees.
bool agrees_numerically(const SymExpr& e, std::optional<double> point, int side, const SymExpr& limit) {
  double xs[3];
  for (int i = 0; i < 3; ++i) {
    const double h = std::pow(10.0, -4.0 * (i + 1));
    xs[i] = point ? *point + side * h : 1 / h;
  }
  double fs[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> f = value_at(e, xs[i]);
    if (!f) return true;
    fs[i] = *f;
  }
  if (limit.is(SymTag::Zoo)) return std::fabs(fs[2]) > 1e6 || std::fabs(fs[2]) > 2 * std::fabs(fs[0]);
  const BasicResult<double, EvalError> l = sym_eval_f64(limit, no_variables);
  if (!l.ok()) return true;
  const double tolerance = 0.05 * std::max(1.0, std::fabs(l.value()));
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = std::fabs(fs[i] - l.value());
  return std::min({d[0], d[1], d[2]}) <= tolerance || (d[1] <= 0.8 * d[0] && d[2] <= 0.8 * d[1]);
}

// Every limit of a short text at 0 (both sides), 0 from the right, 1 and
// infinity answers or refuses within its work allowance and half a second of
// CPU time; the answers agree with the values near the point.
TEST(LimitBounds, RandomShortExpressions) {
  const std::vector<std::string> names = {"x"};
  Xorshift r{20240611};
  const double time_bound = scaled_time_bound(0.5);
  const uint64_t work_bound = 2 * kLimitWorkAllowance + 100000;
  double worst_time = 0;
  std::string worst;
  int calls = 0, answered = 0;
  for (int i = 0; i < 2500; ++i) {
    std::string text;
    do {
      text = random_expression(r, 5);
    } while (text.size() > 60);
    const SymTextResult e = parse_expression_text(text, names);
    if (!e.ok()) continue;
    struct Point {
      std::optional<double> at;
      const char* direction;
    } points[] = {{0.0, "+-"}, {0.0, "+"}, {1.0, "+"}, {std::nullopt, "+"}};
    for (const Point& p : points) {
      const PyValue point = p.at ? make_int(static_cast<int64_t>(*p.at)) : oo();
      const std::vector<PyValue> args = {sym_expr_value(e.value()), make_str("x"), point, make_str(p.direction)};
      const uint64_t work_before = sym_work_steps();
      const double t0 = thread_cpu_seconds();
      const PyResult got = sympy_call("limit", args);
      const double seconds = thread_cpu_seconds() - t0;
      const uint64_t work = sym_work_steps() - work_before;
      const std::string where = text + " at " + (p.at ? std::to_string(static_cast<int>(*p.at)) : "oo") + " " +
                                p.direction;
      ++calls;
      if (seconds > worst_time) {
        worst_time = seconds;
        worst = where;
      }
      EXPECT_LE(work, work_bound) << where;
      EXPECT_LE(seconds, time_bound) << where;
      if (!got.ok()) continue;
      ++answered;
      const SymExpr l = value_sym(got.value());
      const std::string shown = sym_display(l);
      if (p.at && std::string_view(p.direction) == "+-") {
        // Both sides agree with a finite value; zoo stands for either side unbounded.
        const bool right = agrees_numerically(e.value(), p.at, 1, l);
        const bool left = agrees_numerically(e.value(), p.at, -1, l);
        EXPECT_TRUE(l.is(SymTag::Zoo) ? right || left : right && left) << where << " gave " << shown;
      } else if (p.at) {
        EXPECT_TRUE(agrees_numerically(e.value(), p.at, 1, l)) << where << " gave " << shown;
      } else {
        EXPECT_TRUE(agrees_numerically(e.value(), std::nullopt, 1, l)) << where << " gave " << shown;
      }
    }
  }
  EXPECT_GT(answered, calls / 2);
  std::printf("%d limits, %d answered; the slowest took %.3f s of CPU time: %s\n", calls, answered, worst_time,
              worst.c_str());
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
      if (!s.order) return "oscillating beyond every power";
      return s.order->is_zero() ? "oscillating" : "oscillating O(" + s.order->to_string() + ")";
    case AsymSeries::Kind::Terms:
      break;
  }
  std::string out = "{";
  for (const auto& [e, c] : s.terms) out += (out.size() > 1 ? ", " : "") + e.to_string() + ": " + sym_display(c);
  out += "}";
  if (s.order) out += " O(" + s.order->to_string() + ")";
  if (s.small_remainder) out += " + exp_small";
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
  EXPECT_EQ(text(series_sum(AsymSeries::oscillating(), terms({{-1, "1"}}))), "{-1: 1} O(0)");

  const BasicResult<LeadingSplit, NotModelled> split = split_leading_term(terms({{2, "3"}, {3, "6"}}));
  ASSERT_TRUE(split.ok());
  EXPECT_EQ(split->e0.to_string(), "2");
  EXPECT_EQ(sym_display(split->c0), "3");
  EXPECT_EQ(text(split->u), "{1: 2}");
}

// Oscillations keep their size through products and sums, and exponentially
// small terms leave a mark on the power series they are dropped from.
TEST(AsymptoticSeries, SizesAndRemainders) {
  const AsymSeries grows = series_product(AsymSeries::oscillating(), terms({{-1, "1"}})).value();
  EXPECT_EQ(text(grows), "oscillating O(-1)");
  EXPECT_EQ(text(series_product(grows, terms({{1, "1"}}))), "oscillating");
  EXPECT_EQ(text(series_product(grows, terms({{2, "1"}}))), "{} O(1)");
  EXPECT_EQ(text(series_sum(grows, terms({{-2, "1"}, {-1, "3"}}))), "{-2: 1} O(-1)");
  EXPECT_EQ(text(series_sum(grows, terms({{0, "1"}}))), "oscillating O(-1)");
  EXPECT_EQ(text(series_product(AsymSeries::exp_large(1), AsymSeries::oscillating())), "oscillating beyond every power");

  const AsymSeries one_up_to_small = series_sum(terms({{0, "1"}}), AsymSeries::exp_small()).value();
  EXPECT_EQ(text(one_up_to_small), "{0: 1} + exp_small");
  EXPECT_EQ(text(series_sum(one_up_to_small, terms({{0, "-1"}}))), "{} + exp_small");
  EXPECT_EQ(text(series_product(series_sum(one_up_to_small, terms({{0, "-1"}})).value(), AsymSeries::exp_large(1))),
            "NotModelled(\"exponentially large times exponentially small\")");
  // An order covers it.
  EXPECT_EQ(text(series_sum(terms({{0, "1"}}, 3), AsymSeries::exp_small())), "{0: 1} O(3)");
  EXPECT_EQ(text(series_sum(AsymSeries::exactly_zero(), AsymSeries::exp_small())), "exp_small");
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

}  // namespace pylimit_test
}  // namespace vq
