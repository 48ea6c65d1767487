/*
 * Checks helpers of three further models, plus some reached by a bare name, by printing each
 * result and comparing it with literal text. Successes and errors go through the same printing, so
 * one table can mix both and a row pins the kind of error as well as its message. The rows
 * concentrate on how arguments are read: which types count as numbers, where the size limits lie,
 * and what happens when an argument is absent.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "handwritten/handwritten.h"
#include "test_values.h"

namespace vq {
namespace handwritten_other_models_test {

using namespace testval;
using plain::show;

// Takes a vector so that a table row can hold any number of arguments, including none, and
// std::nullopt for one that is skipped.
std::string call(std::string_view key, std::vector<HelperArg> args) {
  return show(call_handwritten(key, HelperArgs(args)));
}

// nth_prime takes a whole number as an int, a float or text, where text may have outer spaces, a
// plus sign and single underscores between digits; a bool is refused. Its range is 1 to 300000,
// and values too large for a signed 64-bit integer, such as 1e19, must still get the size message.
// _odd_sieve_count reads its argument differently: it drops the fraction, so 100.9 counts the 25
// primes up to 100, it gives 0 for a negative number or NaN, and it refuses text.
TEST(OtherModels, PrimeHelpers) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* key;
    std::vector<HelperArg> args;
    const char* expected;
  } rows[] = {
      {"plovent_sarik:nth_prime", {i(1)}, "{'prime': 2}"},
      {"plovent_sarik:nth_prime", {i(5)}, "{'prime': 11}"},
      {"plovent_sarik:nth_prime", {i(6)}, "{'prime': 13}"},
      {"plovent_sarik:nth_prime", {i(300000)}, "{'prime': 4256233}"},
      {"plovent_sarik:nth_prime", {s("1_000")}, "{'prime': 7919}"},
      {"plovent_sarik:nth_prime", {f(5.0)}, "{'prime': 11}"},
      {"plovent_sarik:nth_prime", {s(" +7 ")}, "{'prime': 17}"},
      {"plovent_sarik:nth_prime", {i(0)}, "Value(\"n must be at least 1\")"},
      {"plovent_sarik:nth_prime", {i(300001)}, "Value(\"n must be at most 300000 in size\")"},
      {"plovent_sarik:nth_prime", {s("1__000")}, "Value(\"n must be a whole number\")"},
      {"plovent_sarik:nth_prime", {s("_1000")}, "Value(\"n must be a whole number\")"},
      {"plovent_sarik:nth_prime", {s("10.5")}, "Value(\"n must be a whole number\")"},
      {"plovent_sarik:nth_prime", {f(10.5)}, "Value(\"n must be a whole number\")"},
      {"plovent_sarik:nth_prime", {b(true)}, "Value(\"n must be a whole number\")"},
      {"plovent_sarik:nth_prime", {f(1e19)}, "Value(\"n must be at most 300000 in size\")"},
      {"plovent_sarik:nth_prime", {s("99999999999999999999")}, "Value(\"n must be at most 300000 in size\")"},
      {"plovent_sarik:nth_prime", {}, "Type(\"nth_prime() missing argument n\")"},
      {"plovent_sarik:prime_counting", {i(0)}, "{'count': 0}"},
      {"plovent_sarik:prime_counting", {i(1)}, "{'count': 0}"},
      {"plovent_sarik:prime_counting", {i(2)}, "{'count': 1}"},
      {"plovent_sarik:prime_counting", {i(10)}, "{'count': 4}"},
      {"plovent_sarik:prime_counting", {i(100)}, "{'count': 25}"},
      {"plovent_sarik:prime_counting", {i(5000001)}, "Value(\"x must be at most 5000000 in size\")"},
      {"plovent_sarik:prime_counting", {i(-1)}, "Value(\"x must be at least 0\")"},
      {"plovent_sarik:_odd_sieve_count", {f(1.9)}, "0"},
      {"plovent_sarik:_odd_sieve_count", {i(10)}, "4"},
      {"plovent_sarik:_odd_sieve_count", {f(100.9)}, "25"},
      {"plovent_sarik:_odd_sieve_count", {i(-5)}, "0"},
      {"plovent_sarik:_odd_sieve_count", {f(std::nan(""))}, "0"},
      {"plovent_sarik:_odd_sieve_count", {s("10")}, "Type(\"a number is required\")"},
      // Without a bound the sieve would take a byte per number up to n.
      {"plovent_sarik:_odd_sieve_count", {i(5000001)}, "Value(\"n must be at most 5000000 in size\")"},
      {"plovent_sarik:_odd_sieve_count", {f(inf)}, "Value(\"n must be at most 5000000 in size\")"},
      {"plovent_sarik:_odd_sieve_count", {}, "Type(\"_odd_sieve_count() missing argument n\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(row.key, row.args), row.expected) << row.key << " " << row.expected;
}

TEST(OtherModels, DepthFirstSearch) {
  // The neighbours of 1 are given as 3, 2 but visited as 2, 3, and 4 is reached through 2 before
  // the search returns to 3. A node without neighbours needs its own empty list.
  const PyValue graph = dict({{i(1), list({i(3), i(2)})}, {i(2), list({i(4)})}, {i(3), list({})}, {i(4), list({})}});
  EXPECT_EQ(call("plovent_sarik:_dfs", {graph, i(1)}), "[1, 2, 4, 3]") << "neighbours in natural order";
  const PyValue cycle = dict({{s("a"), dict({{s("b"), i(1)}})}, {s("b"), list({s("c"), s("a")})}, {s("c"), list({s("a")})}});
  EXPECT_EQ(call("plovent_sarik:_dfs", {cycle, s("a")}), "['a', 'b', 'c']") << "a dict entry's keys, a cycle once";
  // Node 2 is named as a neighbour but has no entry, which is a key error and not a leaf.
  const PyValue dangling = dict({{i(1), list({i(2)})}});
  EXPECT_EQ(call("plovent_sarik:_dfs", {dangling, i(1)}), "Key(\"2\")");
  EXPECT_EQ(call("plovent_sarik:_dfs", {dict({{none(), list({})}})}), "[None]") << "start None when not given";
  EXPECT_EQ(call("plovent_sarik:_dfs", {}), "Type(\"_dfs() missing argument graph\")");
}

// The ratio Cv_over_3R is 0.95 when both temperatures are equal and falls towards 0 in the cold.
// The cold limit is theta_D/300: for 300 that is 1, so a temperature of 0.5 is refused.
TEST(OtherModels, DebyeHeatCapacity) {
  // Shared by rows in which either input is bad. A missing temperature gets this message too,
  // while a missing theta_D is reported as a missing argument.
  const std::string positive = "Value(\"the Debye temperature and the temperature must be a positive number\")";
  const struct {
    std::vector<HelperArg> args;
    std::string expected;
  } rows[] = {
      {{i(300), i(300)}, "{'Cv': 23.7394237944, 'Cv_over_3R': 0.951732135703}"},
      {{f(428.0), f(20.0)}, "{'Cv': 0.198335945482, 'Cv_over_3R': 0.00795144375091}"},
      {{f(300.0), f(0.5)}, "Value(\"T is below theta_D/300: use the low-temperature T^3 law\")"},
      {{f(1e-6), f(300.0)}, "ZeroDivision"},
      {{f(300.0), s("300")}, positive},
      {{f(300.0)}, positive},
      {{f(-1.0), f(300.0)}, positive},
      {{f(300.0), f(std::numeric_limits<double>::infinity())}, positive},
      {{}, "Type(\"debye_heat_capacity() missing argument theta_D\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(call("grendol_mavortine:debye_heat_capacity", row.args), row.expected);
}

// A bare name and the same name after "tharnisk:" both reach number. Its result keeps full double
// precision, as 6.283185307179586 shows, and exp(1000) is refused because it exceeds the largest
// double, about 1.8e308. The list of permitted names in the unknown-name message is empty here,
// hence the blank after "uses". poly_of takes x as its variable unless a second argument names
// another, and a bad variable is reported even when the text is absent.
TEST(OtherModels, TharniskNumbersAndPolynomials) {
  const struct {
    const char* key;
    std::vector<HelperArg> args;
    const char* expected;
  } rows[] = {
      {"number", {s("2*pi")}, "6.283185307179586"},
      {"tharnisk:number", {i(3)}, "3.0"},
      {"number", {s("exp(1000)")}, "Value(\"'exp(1000)' is not a finite real number\")"},
      {"number", {s("x + 1")}, "Value(\"unknown name 'x' (this capability uses )\")"},
      {"number", {}, "Type(\"number() missing argument text\")"},
      {"poly_of", {s("x^2 - 1/2")}, "Poly(x**2 - 1/2, x, domain='QQ')"},
      {"poly_of", {s("3*t + 1"), s("t")}, "Poly(3*t + 1, t, domain='QQ')"},
      {"poly_of", {s("sin(x)")}, "Value(\"this capability needs a polynomial\")"},
      {"poly_of", {s("pi*x")}, "Value(\"the polynomial needs rational coefficients\")"},
      {"poly_of", {i(3)}, "Value(\"the expression must be text\")"},
      {"poly_of", {std::nullopt, i(5)}, "Type(\"a variable is expected\")"},
      {"quad", {}, "Type(\"quad() missing argument f\")"},
      {"tharnisk:_nsum", {}, "Type(\"_nsum() missing argument a\")"},
      {"no_such_helper", {}, "Unsupported(\"helper no_such_helper\")"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(row.key, row.args), row.expected) << row.key;
}

}  // namespace handwritten_other_models_test
}  // namespace vq
