#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "symbolic/pysym/eval.h"
#include "py/convert.h"
#include "py/text.h"
#include "symbolic/symprint.h"
#include "sym_test_util.h"

namespace pysym_eval_test {

using namespace vq::symtest;
using vq::EvalError;
using vq::SymExpr;
using vq::SymF64Error;
using vq::SymFunc;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Vars {
  std::map<std::string, double, std::less<>> values;
  std::optional<double> operator()(std::string_view name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

std::string show(const vq::BasicResult<double, SymF64Error>& r) {
  if (r.ok()) return vq::float_repr(*r);
  return r.error() == SymF64Error::Undefined ? "Undefined" : "NotReal";
}

std::string show(const vq::BasicResult<double, EvalError>& r) {
  return r.ok() ? vq::float_repr(*r) : eval_error_tag(r.error());
}

SymExpr big_int(const char* decimal) { return vq::sym_number(vq::Rational(*vq::BigInt::from_decimal(decimal))); }

struct Case {
  const char* label;
  SymExpr e;
  Vars vars;
  const char* to_f64;
  const char* eval_f64;
  const char* pyfloat;
};

TEST(PysymEval, ThreeEvaluatorsTellFailuresApart) {
  const SymExpr x = sym("x");
  const SymExpr y = sym("y");
  const std::vector<Case> cases = {
      {"1/x at 0", pw(x, num(-1)), {{{"x", 0.0}}}, "Undefined", "ZeroDivision", "ZeroDivision"},
      {"sqrt(x) at -1", sqrt_of(x), {{{"x", -1.0}}}, "NotReal", "NotReal", "Value"},
      {"x**(1/3) at -8", pw(x, num(1, 3)), {{{"x", -8.0}}}, "NotReal", "NotReal", "Value"},
      {"x**(-1/2) at 0", pw(x, num(-1, 2)), {{{"x", 0.0}}}, "Undefined", "ZeroDivision", "ZeroDivision"},
      {"(-8)**x at 0.5", pw(num(-8), x), {{{"x", 0.5}}}, "NotReal", "NotReal", "Value"},
      {"log(x) at 0", ap(SymFunc::Log, x), {{{"x", 0.0}}}, "Undefined", "-inf", "Value"},
      {"log(x) at -1", ap(SymFunc::Log, x), {{{"x", -1.0}}}, "NotReal", "NotReal", "Value"},
      {"exp(x) at 1000", ap(SymFunc::Exp, x), {{{"x", 1000.0}}}, "Undefined", "inf", "Overflow"},
      {"csc(x) at 0", ap(SymFunc::Csc, x), {{{"x", 0.0}}}, "Undefined", "ZeroDivision", "ZeroDivision"},
      {"cot(x) at 0", ap(SymFunc::Cot, x), {{{"x", 0.0}}}, "Undefined", "ZeroDivision", "ZeroDivision"},
      {"asin(x) at 2", ap(SymFunc::Asin, x), {{{"x", 2.0}}}, "NotReal", "NotReal", "Value"},
      {"sin(x) at inf", ap(SymFunc::Sin, x), {{{"x", kInf}}}, "Undefined", "nan", "Value"},
      {"x + y, y unknown", add({x, y}), {{{"x", 1.0}}}, "Undefined", "Value", "Value"},
      {"zoo", vq::sym_zoo(), {}, "Undefined", "Value", "Value"},
      {"x**1024 at 2", pw(x, num(1024)), {{{"x", 2.0}}}, "Undefined", "inf", "Overflow"},
      {"x**2 + 3*x at 2", add({pw(x, num(2)), mul({num(3), x})}), {{{"x", 2.0}}}, "10.0", "10.0", "10.0"},
      {"2*pi", mul({num(2), vq::sym_pi()}), {}, "6.283185307179586", "6.283185307179586", "6.283185307179586"},
      {"1/3", num(1, 3), {}, "0.3333333333333333", "0.3333333333333333", "0.3333333333333333"},
      {"2**53 + 1 rounds to even", big_int("9007199254740993"), {}, "9007199254740992.0", "9007199254740992.0",
       "9007199254740992.0"},
      {"sec(x) + tanh(x) + Abs(x) at -1", add({ap(SymFunc::Sec, x), ap(SymFunc::Tanh, x), ap(SymFunc::Abs, x)}),
       {{{"x", -1.0}}}, "2.089221561725161", "2.089221561725161", "2.089221561725161"},
      // Whole exponents keep their parity, also beyond 32 and 53 bits.
      {"x**(2**40) at -1", pw(x, big_int("1099511627776")), {{{"x", -1.0}}}, "Undefined", "1.0", "1.0"},
      {"x**(2**40 + 1) at -1", pw(x, big_int("1099511627777")), {{{"x", -1.0}}}, "Undefined", "-1.0", "-1.0"},
      {"x**(2**60 + 1) at -1", pw(x, big_int("1152921504606846977")), {{{"x", -1.0}}}, "Undefined", "-1.0", "-1.0"},
      {"x**(2**61) at -1", pw(x, big_int("2305843009213693952")), {{{"x", -1.0}}}, "Undefined", "1.0", "1.0"},
      {"x**(2**60 + 1) at -2", pw(x, big_int("1152921504606846977")), {{{"x", -2.0}}}, "Undefined", "-inf",
       "Overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(vq::sym_to_f64(c.e, c.vars)), c.to_f64) << c.label;
    EXPECT_EQ(show(vq::sym_eval_f64(c.e, c.vars)), c.eval_f64) << c.label;
    EXPECT_EQ(show(vq::sym_eval_pyfloat(c.e, c.vars, false)), c.pyfloat) << c.label;
    // The flattened program over the names that have values, and over x and
    // y with y given no argument.
    std::vector<std::string> names;
    std::vector<double> args;
    for (const auto& [name, value] : c.vars.values) {
      names.push_back(name);
      args.push_back(value);
    }
    EXPECT_EQ(show(vq::run_float_program(vq::float_program(c.e, names), args)), c.pyfloat) << c.label;
  }
  const std::vector<std::string> xy = {"x", "y"};
  const std::vector<double> x_only = {1.0};
  EXPECT_EQ(show(vq::run_float_program(vq::float_program(add({x, y}), xy), x_only)), "Value");
  EXPECT_EQ(show(vq::run_float_program(vq::float_program(pw(x, num(2)), xy), x_only)), "1.0");
}

// A random expression over x and y of at most `depth` levels: every kind of
// node, whole, half and other exponents, every function.
SymExpr random_expression(std::mt19937_64& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  if (depth == 0 || pick(4) == 0) {
    switch (pick(6)) {
      case 0: return sym("x");
      case 1: return sym("y");
      case 2: return num(pick(21) - 10, pick(4) + 1);
      case 3: return vq::sym_pi();
      case 4: return vq::sym_e();
      default: return sym(pick(2) == 0 ? "x" : "y");
    }
  }
  auto operands = [&](int n) {
    std::vector<SymExpr> v;
    for (int i = 0; i < n; ++i) v.push_back(random_expression(rng, depth - 1));
    return v;
  };
  switch (pick(4)) {
    case 0: return add(operands(2 + pick(2)));
    case 1: return mul(operands(2 + pick(2)));
    case 2: {
      SymExpr base = random_expression(rng, depth - 1);
      switch (pick(4)) {
        case 0: return pw(std::move(base), num(pick(9) - 3));
        case 1: return pw(std::move(base), num(pick(2) == 0 ? 1 : -1, 2));
        case 2: return pw(std::move(base), num(pick(7) - 3, 3));
        default: return pw(std::move(base), random_expression(rng, depth - 1));
      }
    }
    default: return ap(static_cast<SymFunc>(pick(vq::kSymFuncCount)), random_expression(rng, depth - 1));
  }
}

// Bit for bit the tree walk's double, or its failure, at ordinary points and
// at the edges: zeros of both signs, huge and tiny sizes, infinities, NaN.
TEST(PysymEval, FlattenedProgramsAgreeWithTheTreeWalk) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 3.0, 1e300, -1e300, 1e-300, kInf, -kInf, kNan, 710.0};
  std::mt19937_64 rng(83);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const std::vector<std::string> names = {"x", "y"};
  int failures = 0, values = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const SymExpr e = random_expression(rng, 4);
    const vq::FloatProgram program = vq::float_program(e, names);
    for (int point = 0; point < 12; ++point) {
      const double x = point % 3 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      const double y = point % 4 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      // Now and then y is given no argument, which fails where y is read.
      const bool without_y = point == 5;
      const Vars vars = without_y ? Vars{{{"x", x}}} : Vars{{{"x", x}, {"y", y}}};
      const std::vector<double> args = without_y ? std::vector<double>{x} : std::vector<double>{x, y};
      const vq::BasicResult<double, EvalError> walked = vq::sym_eval_pyfloat(e, vars, false);
      const vq::BasicResult<double, EvalError> run = vq::run_float_program(program, args);
      ASSERT_EQ(walked.ok(), run.ok()) << dump(e) << " at " << x << ", " << y;
      if (walked.ok()) {
        // The sign of a NaN depends on which operand the machine's add or
        // multiply keeps, which neither evaluator chooses.
        if (std::isnan(*walked))
          ASSERT_TRUE(std::isnan(*run)) << dump(e) << " at " << x << ", " << y;
        else
          ASSERT_EQ(std::bit_cast<uint64_t>(*walked), std::bit_cast<uint64_t>(*run)) << dump(e) << " at " << x << ", " << y;
        ++values;
      } else {
        ASSERT_EQ(walked.error(), run.error()) << dump(e) << " at " << x << ", " << y;
        ++failures;
      }
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(values, 5000);
  EXPECT_GT(failures, 2000);
}

// A random sum-and-product expression over x and y: the programs that run
// without failure bookkeeping.
SymExpr random_polynomial(std::mt19937_64& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  if (depth == 0 || pick(4) == 0) {
    switch (pick(4)) {
      case 0: return sym("x");
      case 1: return sym("y");
      case 2: return vq::sym_pi();
      default: return num(pick(21) - 10, pick(4) + 1);
    }
  }
  std::vector<SymExpr> v;
  for (int i = 0, n = 2 + pick(3); i < n; ++i) v.push_back(random_polynomial(rng, depth - 1));
  return pick(2) == 0 ? add(std::move(v)) : mul(std::move(v));
}

// The finite value of a program is the program's value bit for bit, and NaN
// where it has none (an infinity or NaN on the way, a missing argument),
// whichever way the program runs.
TEST(PysymEval, FiniteValuesOfProgramsAreTheirValues) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double edges[] = {0.0, -0.0, 1.0, -3.5, 1e300, -1e300, 1e-320, kInf, -kInf, kNan};
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const std::vector<std::string> names = {"x", "y"};
  int finite = 0, missing = 0, plain = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const SymExpr e = trial % 2 == 0 ? random_polynomial(rng, 4) : random_expression(rng, 3);
    const vq::FloatProgram program = vq::float_program(e, names);
    plain += program.plain ? 1 : 0;
    for (int point = 0; point < 8; ++point) {
      const double x = point % 3 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      const double y = point % 4 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      const std::vector<double> args = point == 5 ? std::vector<double>{x} : std::vector<double>{x, y};
      const vq::BasicResult<double, EvalError> run = vq::run_float_program(program, args);
      const double value = vq::finite_float_program_value(program, args);
      if (run.ok() && std::isfinite(*run)) {
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(*run)) << dump(e) << " at " << x << ", " << y;
        ++finite;
      } else {
        ASSERT_TRUE(std::isnan(value)) << dump(e) << " at " << x << ", " << y << ": " << value;
        ++missing;
      }
    }
  }
  EXPECT_GT(finite, 8000);
  EXPECT_GT(missing, 2000);
  EXPECT_GT(plain, 800);  // the sums and products without a power (x*x is x**2)
  // A sum nested deeper than the values a program holds on the machine
  // stack, and the smallest programs, a constant and an argument.
  SymExpr deep = sym("x");
  for (int k = 0; k < 40; ++k) deep = mul({sym("y"), add({num(k + 2), deep})});
  const double at[] = {0.25, -1.5};
  const vq::FloatProgram deep_program = vq::float_program(deep, names);
  EXPECT_GT(deep_program.depth, 32u);
  EXPECT_EQ(vq::finite_float_program_value(deep_program, at), *vq::run_float_program(deep_program, at));
  EXPECT_EQ(vq::finite_float_program_value(vq::float_program(num(3, 4), names), at), 0.75);
  EXPECT_EQ(vq::finite_float_program_value(vq::float_program(sym("y"), names), at), -1.5);
}

// The parts of a program in its first argument alone are taken from a memo
// at a first argument met before: along runs of points whose first
// argument repeats now and then, as the stages of a Runge-Kutta step repeat
// their times, every value is the program's own, bit for bit, and NaN where
// it has none; a memo also serves programs without such parts.
TEST(PysymEval, KeptPartsGiveTheProgramsValues) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double edges[] = {0.0, -0.0, 1.0, -3.5, 1e300, -1e300, 1e-320, kInf, -kInf, kNan, 710.0};
  std::mt19937_64 rng(61);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const std::vector<std::string> names = {"x", "y"};
  int with_parts = 0, taken = 0, values = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const SymExpr e = random_expression(rng, 4);
    const vq::FloatProgram program = vq::float_program(e, names);
    with_parts += program.kept_parts > 0 ? 1 : 0;
    vq::FloatMemo memo(program);
    double x = ordinary(rng);
    for (int point = 0; point < 24; ++point) {
      // The first argument changes at two points of three; now and then it
      // turns a zero's sign, or becomes an edge value.
      if (point % 3 != 1) x = point % 7 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      if (point % 11 == 5 && x == 0.0) x = -x;
      const double y = point % 5 == 0 ? edges[rng() % std::size(edges)] : ordinary(rng);
      const std::vector<double> args = point == 9 ? std::vector<double>{x} : std::vector<double>{x, y};
      const double plain = vq::finite_float_program_value(program, args);
      const double kept = vq::finite_float_program_value(program, args, memo);
      taken += program.kept_parts > 0 && point % 3 == 1 ? 1 : 0;
      if (std::isnan(plain))
        ASSERT_TRUE(std::isnan(kept)) << dump(e) << " at " << x << ", " << y;
      else
        ASSERT_EQ(std::bit_cast<uint64_t>(kept), std::bit_cast<uint64_t>(plain)) << dump(e) << " at " << x << ", " << y;
      values += std::isnan(plain) ? 0 : 1;
    }
  }
  EXPECT_GT(with_parts, 800);
  EXPECT_GT(taken, 5000);
  EXPECT_GT(values, 20000);
  // A part in x alone inside one in both, and the whole program in x alone.
  const SymExpr nested = mul({sym("y"), add({ap(SymFunc::Sin, sym("x")), pw(sym("x"), num(3))})});
  EXPECT_EQ(vq::float_program(nested, names).kept_parts, 1u);
  EXPECT_EQ(vq::float_program(ap(SymFunc::Exp, mul({num(-101), sym("x")})), names).kept_parts, 1u);
  EXPECT_EQ(vq::float_program(add({sym("x"), sym("y")}), names).kept_parts, 0u);
}

TEST(PysymEval, SumsAddLeftToRightUnlessExact) {
  const SymExpr e = add({sym("a"), sym("b"), sym("c")});
  const Vars v{{{"a", 1e16}, {"b", 1.0}, {"c", -1e16}}};
  EXPECT_EQ(show(vq::sym_to_f64(e, v)), "0.0");
  EXPECT_EQ(show(vq::sym_eval_f64(e, v)), "0.0");
  EXPECT_EQ(show(vq::sym_eval_pyfloat(e, v, false)), "0.0");
  EXPECT_EQ(show(vq::sym_eval_pyfloat(e, v, true)), "1.0");
  // Inner sums are exact too: the flag passes through products and functions.
  const SymExpr nested = mul({num(2), ap(SymFunc::Exp, add({sym("a"), sym("b"), sym("c")}))});
  EXPECT_EQ(show(vq::sym_eval_pyfloat(nested, v, true)), "5.43656365691809");
  // An exact sum beyond the double range is an overflow, not an infinity.
  const Vars huge{{{"a", 1e308}, {"b", 1e308}, {"c", 0.0}}};
  EXPECT_EQ(show(vq::sym_eval_pyfloat(e, huge, true)), "Overflow");
  EXPECT_EQ(show(vq::sym_eval_pyfloat(e, huge, false)), "inf");
}

// An expression whose tree repeats shared parts is evaluated node by node,
// each distinct node once, with the value of the walk of the whole tree.
TEST(PysymEval, SharedPartsAreEvaluatedOnce) {
  const double base = std::sin(1.0) + std::cos(1.0);
  const SymExpr small = shared_tower(vq::sym_e(), 6);  // a plain walk of 64 leaves
  const SymExpr deep = shared_tower(vq::sym_e(), 80);  // 2**80 leaves
  const double expected_small = vq::sym_eval_f64(small, vq::no_variables).value();
  EXPECT_NEAR(expected_small, 2.718281828459045 * std::pow(base, 6), 1e-12 * expected_small);
  const double expected_deep = 2.718281828459045 * std::pow(base, 80);
  for (const auto& r : {vq::sym_eval_f64(deep, vq::no_variables), vq::sym_eval_pyfloat(deep, vq::no_variables, false)})
    EXPECT_NEAR(r.value(), expected_deep, 1e-12 * expected_deep);
  EXPECT_NEAR(*vq::sym_to_f64(deep, vq::no_variables), expected_deep, 1e-12 * expected_deep);
  // A caller's memo remembers across evaluations: a second expression built
  // on the first evaluates only its own new nodes.
  vq::SymValueMemo memo;
  EXPECT_EQ(vq::sym_eval_f64(deep, memo).value(), vq::sym_eval_f64(deep, vq::no_variables).value());
  const uint64_t first = memo.nodes_evaluated;
  EXPECT_LT(first, 1000u);
  const SymExpr more = vq::sym_add({deep, vq::sym_apply(SymFunc::Sin, deep)});
  EXPECT_TRUE(vq::sym_eval_f64(more, memo).ok());
  EXPECT_LE(memo.nodes_evaluated - first, 3u);
  // Failures are the same as the plain walk's.
  const SymExpr failing = shared_tower(ap(SymFunc::Log, num(-1)), 80);
  EXPECT_EQ(show(vq::sym_eval_f64(failing, vq::no_variables)), eval_error_tag(EvalError::NotReal));
  EXPECT_EQ(show(vq::sym_eval_f64(failing, memo)), eval_error_tag(EvalError::NotReal));
}

TEST(PysymEval, ExpressionValuesConvertToFloats) {
  struct Row {
    const char* label;
    SymExpr e;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"sqrt(2)", sqrt_of(num(2)), "1.4142135623730951"},
      {"pi/4 + E", add({mul({num(1, 4), vq::sym_pi()}), vq::sym_e()}), "3.5036799918564934"},
      {"log(2)", ap(SymFunc::Log, num(2)), "0.6931471805599453"},
      {"x", sym("x"), "Type(\"Cannot convert expression to float\")"},
      {"(-2)**(1/3) is not real", pw(num(-2), num(1, 3)), "Type(\"Cannot convert expression to float\")"},
      {"zoo", vq::sym_zoo(), "Type(\"Cannot convert expression to float\")"},
      {"exp(1000) overflows", ap(SymFunc::Exp, num(1000)), "Type(\"Cannot convert expression to float\")"},
  };
  for (const Row& r : rows) {
    vq::PyResultOf<double> x = vq::as_f64(vq::sym_expr_value(r.e));
    EXPECT_EQ(x.ok() ? vq::float_repr(*x) : x.error().debug_text(), r.expected) << r.label;
  }
  std::optional<vq::ComplexPair> c = vq::as_complex(vq::sym_expr_value(sqrt_of(num(2))));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->re, std::sqrt(2.0));
  EXPECT_FALSE(vq::as_complex(vq::sym_expr_value(sym("x"))).has_value());
}

}  // namespace pysym_eval_test
