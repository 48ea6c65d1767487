/*
 * Checks the forgiving reader that turns school notation into symbolic expressions. Each text goes
 * through read_user_expression with the names it may use, and outcome renders the result as "= "
 * plus a structural dump, or as the refusal message. Accepted forms are compared with trees built
 * by hand, refusals with their exact wording, and the limits on length and complexity from both
 * sides. The last tests exercise helpers directly: the search for undefined values, pattern
 * replacement and the size of an exponent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym_test_util.h"
#include "symbolic/symprint.h"
#include "symbolic/symread.h"

namespace vq {
namespace symparse_lenient_test {

using namespace symtest;

// The order matters: refusals list the allowed names as given here, as in "uses x, y".
const std::vector<std::string> kXY = {"x", "y"};

// Compares trees rather than printed text, so a row fails if the notation was grouped wrongly even
// when it would look right in print.
TEST(LenientReaderTest, SchoolNotationReads) {
  const SymExpr x = sym("x"), y = sym("y");
  // The square belongs to the whole call, not to the function name or to x; several spellings must
  // arrive at this same tree.
  const SymExpr sin2 = pw(ap(SymFunc::Sin, x), num(2));
  const SymExpr x_plus_1 = add({x, num(1)});
  struct Case {
    // Whether e is a number or an exponent depends on what follows: "1e5" is 100000, while "2e"
    // and "2ex" multiply by Euler's number. Decimals become exact fractions, so "2.5E-3" is 1/400.
    std::string text;
    SymExpr expected;
    const char* label;
  } cases[] = {
      {"2x", mul({num(2), x}), "digit before a name"},
      {"xy", mul({x, y}), "letters split into names"},
      {"2xy", mul({num(2), x, y}), "digit and split names"},
      {"x(x+1)", mul({x, x_plus_1}), "name before a parenthesis"},
      {"(x+1)(x-1)", mul({x_plus_1, add({x, num(-1)})}), "adjacent parentheses"},
      {"(x+1)2", mul({num(2), x_plus_1}), "digit after a parenthesis"},
      {"3 (x)", mul({num(3), x}), "blank between digit and parenthesis"},
      {"2 x", mul({num(2), x}), "blank between digit and name"},
      {"sin^2(x)", sin2, "powered function name"},
      {"sin\u00b2(x)", sin2, "superscript two on a function name"},
      {"sin ** 2 (x)", sin2, "blanks around a powered name"},
      {"sin^2(x)*cos(x)", mul({sin2, ap(SymFunc::Cos, x)}), "powered name before more text"},
      {"2e", mul({num(2), sym_e()}), "e after a digit is Euler's number"},
      {"2ex", mul({num(2), sym_e(), x}), "e splits off a word"},
      {"e", sym_e(), "e alone"},
      {"1e5", num(100000), "exponent letter stays in its number"},
      {"2.5E-3", num(1, 400), "upper-case exponent with a sign"},
      {"0.1", num(1, 10), "decimal literal is exact"},
      {"[x+1]\u00b72", mul({num(2), x_plus_1}), "square brackets and middle dot"},
      {"{x+1}\u00d72", mul({num(2), x_plus_1}), "curly brackets and multiplication sign"},
      {"x \u2212 1", add({x, num(-1)}), "minus sign"},
      {"2\u03c0", mul({num(2), sym_pi()}), "pi letter"},
      {"pi(x)", mul({sym_pi(), x}), "pi before a parenthesis"},
      {"arcsin(x)", ap(SymFunc::Asin, x), "arcsin is asin"},
      {"ln(x)", ap(SymFunc::Log, x), "ln is log"},
      {"sqrt(x)", pw(x, num(1, 2)), "sqrt is a power"},
      {"sec(x) + cosh(y)", add({ap(SymFunc::Sec, x), ap(SymFunc::Cosh, y)}), "sec and hyperbolic words"},
      {"x^64", pw(x, num(64)), "largest exponent"},
      {"x^-64", pw(x, num(-64)), "largest negative exponent"},
      {"x^y", pw(x, y), "symbolic exponent"},
      {"  x  ", x, "surrounding blanks"},
  };
  // The exponent bound includes both ends, so 64 and -64 pass here and 65 fails among the
  // refusals. A symbolic exponent has no size to test and is accepted.
  for (const auto& c : cases) EXPECT_EQ(outcome(read_user_expression(c.text, kXY)), "= " + dump(c.expected)) << c.label;
}

TEST(LenientReaderTest, PrintedResults) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"2xy", "2*x*y"}, {"x(x+1)", "x*(x + 1)"}, {"sin^2(x)", "sin(x)**2"}, {"2e", "2*E"}, {"2.5E-3", "1/400"},
  };
  for (const auto& c : cases) {
    auto r = read_user_expression(c.text, kXY);
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(sym_display(*r), c.printed) << c.text;
  }
}

TEST(LenientReaderTest, Refusals) {
  // One letter and 300 blanks make 301 characters. Blanks count toward the length even though a
  // short text surrounded by a few of them reads normally.
  const std::string long_text = "x" + std::string(300, ' ');
  struct Case {
    std::string text;
    // Set per row because the message for an unknown name lists them, including the empty list.
    std::vector<std::string> names;
    std::string expected;
    const char* label;
  } cases[] = {
      {"", kXY, "the expression is missing or too long", "empty"},
      {"   ", kXY, "the expression is missing or too long", "blanks only"},
      {long_text, kXY, "the expression is missing or too long", "301 characters"},
      {"x y", kXY, "cannot read the expression 'x y'", "blank between names"},
      {" x y ", kXY, "cannot read the expression ' x y '", "quotes the text as given"},
      {"sin x", kXY, "cannot read the expression 'sin x'", "function word without parentheses"},
      {"sin^2(x", kXY, "cannot read the expression 'sin^2(x'", "powered name left open"},
      {"sin^2(x)+sin^2(x)+sin^2(x)+sin^2(x)+sin^2(x)",
       {"x", "y", "z", "t"},
       "unknown name 'sin' (this capability uses x, y, z, t)",
       "fifth powered name is not rewritten"},
      {"x^65", kXY, "exponents are limited to 64 in size", "exponent 65"},
      {"x^-65", kXY, "exponents are limited to 64 in size", "exponent -65"},
      {"x^64.5", kXY, "exponents are limited to 64 in size", "exponent 64.5"},
      {"x^(30*pi)", kXY, "exponents are limited to 64 in size", "constant exponent with pi"},
      {"1/0", kXY, "division by zero in the expression", "literal zero divisor"},
      {"x/(x-x)", kXY, "division by zero in the expression", "divisor zero after building"},
      {"0^(-1)", kXY, "the expression is undefined", "complex infinity"},
      {"f(x)", kXY, "unsupported syntax in 'f(x)'", "unknown function"},
      {"sin(x, y)", kXY, "unsupported syntax in 'sin(x, y)'", "two arguments"},
      {"sin()", kXY, "unsupported syntax in 'sin()'", "no argument"},
      {"x % 2", kXY, "unsupported syntax in 'x % 2'", "modulo"},
      {"'a'", kXY, "unsupported syntax in \"'a'\"", "quoted string"},
      {"1e999", kXY, "unsupported syntax in '1e999'", "infinite literal"},
      {"q", kXY, "unknown name 'q' (this capability uses x, y)", "unknown name"},
      {"x", {}, "unknown name 'x' (this capability uses )", "no names allowed"},
      {"\u03b8", kXY, "unknown name 'theta' (this capability uses x, y)", "theta letter"},
  };
  // Messages quote the text as typed, outer blanks included, not its rewritten form. Exponents are
  // judged by value, so 30*pi, about 94.2, is too large. Just four powered function names are
  // rewritten, which leaves the fifth "sin" to be reported as an unknown name.
  for (const auto& c : cases) EXPECT_EQ(outcome(read_user_expression(c.text, c.names)), c.expected) << c.label;
}

TEST(LenientReaderTest, Limits) {
  // The count is of characters: a two-byte pi letter is one.
  const std::string pi_text = "2\u03c0" + std::string(298, ' ');
  // Digit, pi and 298 blanks make exactly 300 characters but 301 bytes, so counting bytes would
  // refuse this text.
  EXPECT_EQ(outcome(read_user_expression(pi_text, kXY)), "= " + dump(mul({num(2), sym_pi()})));
  EXPECT_EQ(outcome(read_user_expression(pi_text + " ", kXY)), "the expression is missing or too long");

  // Joins count copies with plus signs: "x" and 3 give "x+x+x".
  auto joined = [](const char* item, int count) {
    std::string out = item;
    for (int i = 1; i < count; ++i) out += std::string("+") + item;
    return out;
  };
  // Complexity is measured on the sum as written, not on the single product it collapses to: 40
  // terms pass and 41 do not.
  EXPECT_EQ(outcome(read_user_expression(joined("x", 40), kXY)), "= " + dump(mul({num(40), sym("x")})));
  EXPECT_EQ(outcome(read_user_expression(joined("x", 41), kXY)), "the expression is too complex");
  // Digits weigh less than names, so 53 of them still pass although that text is longer than the
  // refused sum of 41 names.
  EXPECT_EQ(outcome(read_user_expression(joined("1", 53), kXY)), "= 53");
  EXPECT_EQ(outcome(read_user_expression(joined("1", 54), kXY)), "the expression is too complex");
}

TEST(LenientReaderTest, AllowedNamesComeFirst) {
  const std::vector<std::string> e_and_theta = {"e", "theta"};
  // An allowed name wins over the constant, so this is the symbol e and not Euler's number.
  // Likewise the theta letter is spelled out first and then accepted because "theta" is listed.
  EXPECT_EQ(outcome(read_user_expression("e", e_and_theta)), "= e");
  EXPECT_EQ(outcome(read_user_expression("2\u03b8", e_and_theta)), "= " + dump(mul({num(2), sym("theta")})));
}

// The search must reach below the root: into function arguments, sums and exponents.
TEST(LenientReaderTest, ZooOrNanAnywhere) {
  const SymExpr x = sym("x");
  EXPECT_FALSE(sym_has_zoo_or_nan(add({x, num(1)})));
  EXPECT_TRUE(sym_has_zoo_or_nan(sym_zoo()));
  EXPECT_TRUE(sym_has_zoo_or_nan(ap(SymFunc::Sin, add({x, sym_nan()}))));
  EXPECT_TRUE(sym_has_zoo_or_nan(pw(x, sym_zoo())));
  // Shared parts are searched once: 2**80 copies of the leaf.
  EXPECT_FALSE(sym_has_zoo_or_nan(shared_tower(x, 80)));
  // Pairs with the clean tower above: skipping parts already visited must not hide an undefined
  // value at the very bottom.
  EXPECT_TRUE(sym_has_zoo_or_nan(shared_tower(pw(x, sym_zoo()), 80)));
}

TEST(LenientReaderTest, FixedPatternReplacement) {
  // Replaces each match, not just the first, and fills the groups into the replacement; without a
  // match the text comes back unchanged.
  EXPECT_EQ(re_replace_fixed("(\\d)([a-z])", "\\1*\\2", "2x + 3y"), "2*x + 3*y");
  EXPECT_EQ(re_replace_fixed("q", "r", "abc"), "abc");
  // The sign is dropped, which lets a single bound cover both x^65 and x^-65. A symbol has no
  // magnitude and gives nullopt rather than 0.
  EXPECT_EQ(exponent_magnitude(num(-65)), 65.0);
  EXPECT_EQ(exponent_magnitude(sym("x")), std::nullopt);
}

}  // namespace symparse_lenient_test
}  // namespace vq
