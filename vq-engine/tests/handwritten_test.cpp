/*
 * Tests the route from a "model:helper" key to a result, then the pieces the differential equation
 * helpers are built on. A key and its arguments go through call_fn or call_handwritten; when the
 * result is itself a function value, call_made calls it and prints the outcome. The remaining
 * tests use the pieces directly: reading variable names, turning values into doubles, rounding
 * results to 12 digits and ordering them for display. Errors are compared as text, so their kind
 * and wording are both fixed.
 */
#include "handwritten/handwritten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "handwritten/de_frame.h"
#include "handwritten/text_function.h"
#include "py/convert.h"
#include "symbolic/sym.h"
#include "test_values.h"

namespace vq {
namespace handwritten_test {

using namespace testval;
using plain::show;

PyResult call_fn(std::string_view key, std::vector<HelperArg> args) { return call_handwritten(key, HelperArgs(args)); }

// Calls a function value made by a helper with the arguments.
std::string call_made(const PyResult& f, std::vector<PyValue> args) {
  // A refusal by the helper becomes ordinary text, so the comparison fails with the reason shown
  // and the error result is never dereferenced.
  if (!f.ok()) return "helper failed: " + f.error().debug_text();
  return show(call_value(*f, args));
}

// The key is split at its first colon, so "_fn:x" is looked up whole as a helper name, and upper
// and lower case differ in both halves. A missing argument is an error that names the parameter,
// whether the list is too short or holds std::nullopt.
TEST(HandwrittenDispatch, KeysFindTheirModelAndHelper) {
  const struct {
    const char* key;
    std::vector<HelperArg> args;
    const char* expected;
  } rows[] = {
      {"differential_equations:nope", {s("t")}, "Unsupported(\"no hand-written differential_equations.nope\")"},
      {"differential_equations:", {}, "Unsupported(\"no hand-written differential_equations.\")"},
      {"differential_equations:_fn:x", {s("t")}, "Unsupported(\"no hand-written differential_equations._fn:x\")"},
      {"differential_equations:_FN", {s("t")}, "Unsupported(\"no hand-written differential_equations._FN\")"},
      {"unknown_model:_fn", {s("t")}, "Unsupported(\"no hand-written unknown_model._fn\")"},
      {"Differential_equations:_fn", {s("t")}, "Unsupported(\"no hand-written Differential_equations._fn\")"},
      {"no_such_helper", {}, "Unsupported(\"helper no_such_helper\")"},
      {"tharnisk:no_such_helper", {}, "Unsupported(\"helper no_such_helper\")"},
      {"plovent_sarik:nope", {}, "Unsupported(\"no hand-written plovent_sarik.nope\")"},
      {"grendol_mavortine:nope", {}, "Unsupported(\"no hand-written grendol_mavortine.nope\")"},
      {"differential_equations:_fn", {}, "Type(\"_fn() missing argument text\")"},
      {"differential_equations:_fn", {std::nullopt}, "Type(\"_fn() missing argument text\")"},
      {"differential_equations:parse_text", {}, "Type(\"parse_text() missing argument text\")"},
      {"differential_equations:compile_float", {std::nullopt, s("t")}, "Type(\"compile_float() missing argument e\")"},
      // The names are read before the text in "_fn" and "parse_text", after
      // the expression in "compile_float".
      {"differential_equations:_fn", {i(5), i(7)}, "Type(\"object is not iterable\")"},
      {"differential_equations:_fn", {std::nullopt, i(7)}, "Type(\"object is not iterable\")"},
      {"differential_equations:_fn", {s("t"), list({s("t"), f(1.0)})}, "Type(\"a variable is expected\")"},
      {"differential_equations:_fn", {i(5)}, "Value(\"the expression is missing\")"},
      {"differential_equations:_fn", {s("  ")}, "Value(\"the expression is missing\")"},
      {"differential_equations:_fn", {s("x + y")},
       "Value(\"cannot read the expression 'x + y': unknown name: x\")"},
      {"differential_equations:parse_text", {i(5), list({s("y")})}, "Value(\"the expression is missing\")"},
      {"differential_equations:compile_float", {i(5), i(7)}, "Type(\"object is not iterable\")"},
      {"differential_equations:compile_float", {s("t")}, "Type(\"cannot use str as an expression\")"},
      {"differential_equations:compile_float", {sym(sym_symbol("x"))}, "Value(\"unexpected variable x\")"},
      {"differential_equations:compile_float", {sym(sym_zoo())}, "Value(\"cannot evaluate ComplexInfinity\")"},
      {"differential_equations:compile_float", {sym(sym_add({sym_symbol("t"), sym_nan()}))},
       "Value(\"cannot evaluate NaN\")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(show(call_fn(row.key, row.args)), row.expected);
  }
}

// parse_text yields a symbolic value, not something callable; compile_float turns it into a
// function. At y = 3 that function gives 9 - 1 = 8.
TEST(HandwrittenDispatch, ParseTextGivesAnExpressionValue) {
  PyResult e = call_handwritten("differential_equations:parse_text", {s("y^2 - 1"), list({s("y")})});
  ASSERT_TRUE(e.ok()) << e.error().debug_text();
  EXPECT_TRUE(e->is(PyKind::Sym));
  PyResult compiled = call_handwritten("differential_equations:compile_float", {*e, s("y")});
  EXPECT_EQ(call_made(compiled, {f(3.0)}), "8.0");
}

// A string is read one character at a time, so "txy" is three names, and a dict gives its keys.
// Duplicates are kept, since each name stands for an argument position.
TEST(HandwrittenDispatch, NamesOfANamesArgument) {
  const struct {
    PyValue names;
    const char* expected;
  } rows[] = {
      {s("txy"), "t x y"},
      {list({s("t"), s("x"), s("y")}), "t x y"},
      {tuple({s("t"), sym(sym_symbol("x")), s("y")}), "t x y"},
      {dict({{s("a"), i(1)}, {s("b"), i(2)}}), "a b"},
      {list({s("x"), s("x")}), "x x"},
      {list({}), ""},
  };
  for (const auto& row : rows) {
    PyResultOf<std::vector<std::string>> names = variable_names_from_value(row.names);
    ASSERT_TRUE(names.ok()) << names.error().debug_text();
    std::string text;
    for (const std::string& n : *names) text += (text.empty() ? "" : " ") + n;
    EXPECT_EQ(text, row.expected);
  }
  // An absent argument means t and y, unlike an empty list, which means no names at all.
  PyResultOf<std::vector<std::string>> fallback = names_or_default(std::nullopt);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(*fallback, (std::vector<std::string>{"t", "y"}));
}

// Arguments are matched to names by position. Extra ones are ignored in the result but still
// converted, so a third argument of 3 is harmless while "a" is a type error. Too few arguments
// give the "not defined there" message.
TEST(TextToFunction, CallsOfAFunctionOfText) {
  const PyResult t_plus_y = call_handwritten("differential_equations:_fn", {s("t + y")});
  const PyResult x_then_y = call_handwritten("differential_equations:_fn", {s("x - y"), list({s("x"), s("y")})});
  const PyResult from_str = call_handwritten("differential_equations:_fn", {s("t - y"), s("ty")});
  // With the name x given twice, the first position supplies the value: 4 and 9 give 4.0.
  const PyResult duplicate = call_handwritten("differential_equations:_fn", {s("x"), list({s("x"), s("x")})});
  const PyResult constant = call_handwritten("differential_equations:_fn", {s("5")});
  const PyResult pole = call_handwritten("differential_equations:_fn", {s("1/(t - 1)")});
  const PyResult growth = call_handwritten("differential_equations:_fn", {s("exp(1000 t)")});
  const PyResult logarithm = call_handwritten("differential_equations:_fn", {s("log(y)")});
  const PyResult arcsine = call_handwritten("differential_equations:_fn", {s("asin(y)")});
  // Squaring 1e200 leaves the double range and is reported as an OverflowError, whereas 1e308 +
  // 1e308 in the last row gets the separate "not finite" message. An int such as 2^2000 fails
  // earlier, on conversion to double, with a plain Overflow.
  const PyResult huge = call_handwritten("differential_equations:_fn", {s("t*t")});
  const struct {
    // A reference, so the function values above must outlive the table.
    const PyResult& f;
    std::vector<PyValue> args;
    const char* expected;
  } rows[] = {
      {t_plus_y, {i(1), i(2)}, "3.0"},
      {t_plus_y, {f(1.5), s("a")}, "Type(\"a number is required\")"},
      {t_plus_y, {i(1)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {t_plus_y, {i(1), i(2), i(3)}, "3.0"},
      {t_plus_y, {i(1), i(2), s("a")}, "Type(\"a number is required\")"},
      {t_plus_y, {b(true), frac(1, 2)}, "1.5"},
      {t_plus_y, {pow2(2000), i(0)}, "Overflow"},
      {x_then_y, {i(5), i(2)}, "3.0"},
      {from_str, {i(5), i(2)}, "3.0"},
      {duplicate, {i(4), i(9)}, "4.0"},
      {constant, {}, "5.0"},
      {constant, {f(1e300), i(3)}, "5.0"},
      {pole, {i(1)}, "Value(\"the expression is not defined there (ZeroDivisionError)\")"},
      {pole, {i(3)}, "0.5"},
      {growth, {i(1)}, "Value(\"the expression is not defined there (OverflowError)\")"},
      {logarithm, {i(0), i(-1)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {logarithm, {i(0), i(0)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {arcsine, {i(0), i(2)}, "Value(\"the expression is not defined there (ValueError)\")"},
      {huge, {f(1e200)}, "Value(\"the expression is not defined there (OverflowError)\")"},
      {t_plus_y, {f(1e308), f(1e308)}, "Value(\"the expression is not finite there\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(call_made(row.f, row.args), row.expected);
  // A failed call leaves the function usable.
  EXPECT_EQ(call_made(pole, {i(2)}), "1.0");
}

// An empty optional means either the end of the values or a failed conversion; the caller has to
// look at the error slot to tell them apart.
TEST(TextToFunction, FloatIteratorStopsAtTheFirstFailure) {
  std::optional<PyError> error;
  FloatIterator empty{nullptr, nullptr, &error};
  EXPECT_FALSE(f64_values_next(empty).has_value());
  EXPECT_FALSE(error.has_value());

  // The 2.0 after the bad value must not be produced, even when the iterator is asked again.
  const PyValue values[] = {i(1), s("x"), f(2.0)};
  FloatIterator it{values, values + 3, &error};
  EXPECT_EQ(f64_values_next(it), 1.0);
  EXPECT_FALSE(f64_values_next(it).has_value());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->debug_text(), "Type(\"a number is required\")");
  EXPECT_FALSE(f64_values_next(it).has_value());
}

// An empty optional says the name is unknown, which differs from a known helper returning an
// error. Near misses in spelling or case must not match.
TEST(HelperFrame, UnknownNamesAreNotMine) {
  for (const char* name : {"", "inverse_laplaces", "Inverse_laplace", "linear_system_solutio", "_expo_term"}) {
    EXPECT_FALSE(handwritten_de(name, {}).has_value()) << name;
  }
}

// As an input, a number has to be an int or a finite float. Bools and fractions are refused here,
// although a function made by _fn accepts them. 2^2000 is of the right kind but does not fit a
// double, so it gives Overflow.
TEST(HelperFrame, NumbersInAndOut) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    PyValue v;
    const char* expected;
  } inputs[] = {
      {i(3), "3.0"},
      {f(-2.5), "-2.5"},
      {pow2(80), "1.2089258196146292e+24"},
      {pow2(2000), "Overflow"},
      {b(true), "Value(\"every input must be a finite number\")"},
      {frac(1, 2), "Value(\"every input must be a finite number\")"},
      {mpf_of(1.0), "Value(\"every input must be a finite number\")"},
      {f(inf), "Value(\"every input must be a finite number\")"},
      {none(), "Value(\"every input must be a finite number\")"},
  };
  for (const auto& row : inputs) {
    PyResultOf<double> x = require_finite_number(row.v);
    EXPECT_EQ(x.ok() ? py_repr(make_float(*x)) : x.error().debug_text(), row.expected);
  }

  // Rounding keeps 12 significant digits, not 12 decimals, so 1.2e-20 keeps its digits. Near 2 the
  // step is 1e-11: an excess of 5e-13 vanishes, while 5.1e-12 is just over half a step and rounds
  // up.
  const struct {
    double x;
    const char* expected;
  } rounded[] = {
      {0.1 + 0.2, "0.3"},
      {-0.0, "0.0"},
      {1e300 * 1e10, "Value(\"the result is not finite (it overflows)\")"},
      {std::nan(""), "Value(\"the result is not finite (it overflows)\")"},
      {1.23456789012345e-20, "1.23456789012e-20"},
      {1.23456789012345e20, "1.23456789012e+20"},
      {2.0000000000005, "2.0"},
      {2.0000000000051, "2.00000000001"},
  };
  for (const auto& row : rounded) {
    PyResultOf<double> x = round_result_text(row.x);
    EXPECT_EQ(x.ok() ? py_repr(make_float(*x)) : x.error().debug_text(), row.expected);
  }
  EXPECT_EQ(round_to_12_digits(-0.0), 0.0);
  // The sign needs its own check because -0.0 == 0.0 holds, so the line above would pass for
  // either zero.
  EXPECT_FALSE(std::signbit(round_to_12_digits(-0.0)));
  EXPECT_EQ(round_to_12_digits(1.0 / 3.0), 0.333333333333);
  // Infinity passes through this function, while round_result_text and round_results turn it into
  // an error.
  EXPECT_TRUE(std::isinf(round_to_12_digits(inf)));
  // A single bad entry fails the whole list, so no partly rounded result comes back.
  PyResultOf<std::vector<double>> all = round_results(std::vector<double>{1.0 / 3.0, inf, std::nan("")});
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().debug_text(), "Value(\"the result is not finite (it overflows)\")");
}

// The first members near 1 count as equal once rounded, so the second member decides, larger
// first: 2.0 precedes 1.0. The last two pairs tie completely and keep their input order, although
// 1.0000000004 exceeds 1.0000000001.
TEST(HelperFrame, DisplayRoundedOrder) {
  std::vector<DisplayPair> pairs = {{1.0000000004, 1.0}, {1.0000000001, 2.0}, {-3.0, 0.0}, {1.0000000001, 1.0}};
  sort_display_rounded_pairs(pairs);
  const std::vector<DisplayPair> expected = {{-3.0, 0.0}, {1.0000000001, 2.0}, {1.0000000004, 1.0}, {1.0000000001, 1.0}};
  EXPECT_EQ(pairs, expected);
  const double nan = std::nan("");
  // With NaN on either side the comparison is false.
  EXPECT_FALSE(display_rounded_less({nan, 0.0}, {1.0, 0.0}));
  EXPECT_FALSE(display_rounded_less({1.0, 0.0}, {nan, 0.0}));

  // Negative zero must come before positive zero, though the input has them the other way round
  // and == cannot tell them apart; hence the signbit checks.
  std::vector<double> xs = {1.0, 0.0, -0.0, -2.0, 0.5};
  sort_doubles_total(xs);
  ASSERT_EQ(xs.size(), 5u);
  EXPECT_EQ(xs[0], -2.0);
  EXPECT_TRUE(std::signbit(xs[1]) && xs[1] == 0.0);
  EXPECT_TRUE(!std::signbit(xs[2]) && xs[2] == 0.0);
  EXPECT_EQ(xs[3], 0.5);
  EXPECT_EQ(xs[4], 1.0);
}

TEST(HelperFrame, NumbersAsMpfKeepOnlyTheirDouble) {
  // The working precision is far above the 53 bits of a double, yet 1/3 must read back as the
  // double nearest to it.
  PrecisionScope scope(200);
  PyResult third = number_to_mpf(frac(1, 3));
  ASSERT_TRUE(third.ok());
  ASSERT_TRUE(third->is(PyKind::Mpf));
  EXPECT_EQ(py_repr(make_float(*as_f64(*third))), "0.3333333333333333");
  EXPECT_EQ(show(number_to_mpf(s("1"))), "Type(\"a number is required\")");
}

}  // namespace handwritten_test
}  // namespace vq
