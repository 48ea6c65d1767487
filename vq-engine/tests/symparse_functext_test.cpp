#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym_test_util.h"
#include "symbolic/symprint.h"
#include "symbolic/symread.h"

namespace vq {
namespace symparse_functext_test {

using namespace symtest;

const std::vector<std::string> kT = {"t"};
const std::vector<std::string> kS = {"s"};
const std::vector<std::string> kXY = {"x", "y"};

TEST(FunctionTextTest, Reads) {
  const SymExpr t = sym("t"), s = sym("s");
  const SymExpr minus_t = mul({num(-1), t});
  struct Case {
    std::string text;
    std::vector<std::string> names;
    SymExpr expected;
    const char* label;
  } cases[] = {
      {"e^(-t)", kT, ap(SymFunc::Exp, minus_t), "e is Euler's number"},
      {"2t", kT, mul({num(2), t}), "digit before a name"},
      {"ln(t)", kT, ap(SymFunc::Log, t), "ln is log"},
      {"t(t+1)", kT, mul({t, add({t, num(1)})}), "name before a parenthesis"},
      {"1/(s^2+1)", kS, pw(add({pw(s, num(2)), num(1)}), num(-1)), "transform in s"},
      {"[s+1]^2", kS, pw(add({s, num(1)}), num(2)), "square brackets"},
      {"t\u00b2 \u2212 \u03c0", kT, add({pw(t, num(2)), mul({num(-1), sym_pi()})}), "superscript, minus sign, pi"},
      {"2.5e3", kT, num(2500), "exponent letter stays in its number"},
      {"1e-3", kT, num(1, 1000), "negative exponent"},
      {"xy", kXY, mul({sym("x"), sym("y")}), "letters split into names"},
      {"sinh(t)", kT, ap(SymFunc::Sinh, t), "one hyperbolic call"},
      {"sinh(2t)+cosh(t)", kT, add({ap(SymFunc::Sinh, mul({num(2), t})), ap(SymFunc::Cosh, t)}), "two calls"},
      {"2sinh(t)cosh(t)", kT, mul({num(2), ap(SymFunc::Sinh, t), ap(SymFunc::Cosh, t)}), "calls in a product"},
      {"tanh(t)^2 - t", kT, add({pw(ap(SymFunc::Tanh, t), num(2)), mul({num(-1), t})}), "powered call"},
      {"sinh(0)", kT, num(0), "special value through the constructors"},
      // A blank after an allowed name is a product before a letter or "(", as
      // after a digit: t e^(2t) reads as t^2 e^(3t) does.
      {"t e^(2t)", kT, mul({t, ap(SymFunc::Exp, mul({num(2), t}))}), "blank between a name and e"},
      {"t^2 e^(3t)", kT, mul({pw(t, num(2)), ap(SymFunc::Exp, mul({num(3), t}))}), "blank after a digit"},
      {"t e^t", kT, mul({t, ap(SymFunc::Exp, t)}), "blank before e^t"},
      {"t  sin(2t)", kT, mul({t, ap(SymFunc::Sin, mul({num(2), t}))}), "two blanks before a call"},
      {"t (t+1)", kT, mul({t, add({t, num(1)})}), "blank before a parenthesis"},
      {"t sinh(t)", kT, mul({t, ap(SymFunc::Sinh, t)}), "blank before a hyperbolic call"},
      {"x y", kXY, mul({sym("x"), sym("y")}), "two names"},
      {"s (s+1)", kS, mul({s, add({s, num(1)})}), "transform in s"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_math_text(c.text, c.names)), "= " + dump(c.expected)) << c.label;
}

TEST(FunctionTextTest, PrintedResults) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"e^(-t)", "exp(-t)"},
      {"sinh(2t)+cosh(t)", "sinh(2*t) + cosh(t)"},
      {"t(t+1)", "t*(t + 1)"},
  };
  for (const auto& c : cases) {
    auto r = read_math_text(c.text, kT);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(sym_display(*r), c.printed) << c.text;
  }
}

TEST(FunctionTextTest, Refusals) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::string expected;
    const char* label;
  } cases[] = {
      {"", kT, "the expression is missing", "empty"},
      {"  \t", kT, "the expression is missing", "blanks only"},
      {"sinh(t", kT, "cannot read the expression 'sinh(t': unbalanced parentheses", "hyperbolic call left open"},
      {"t 2", kT, "cannot read the expression 't 2': cannot parse: t 2", "a blank before a digit is no product"},
      {"q e^t", kT, "cannot read the expression 'q e^t': cannot parse: q exp(1)**t", "only an allowed name joins"},
      {"t cos t", kT, "cannot read the expression 't cos t': cannot parse: t*cos t", "a call still needs its parenthesis"},
      {"sinh (t)", kT, "cannot read the expression 'sinh (t)': unsupported syntax", "blank before the parenthesis"},
      {"sinh(cosh(t))", kT, "cannot read the expression 'sinh(cosh(t))': unsupported syntax", "nested calls"},
      {"pi(t)", kT, "cannot read the expression 'pi(t)': unsupported syntax", "pi is no function"},
      {"xe", kXY, "cannot read the expression 'xe': unknown name: xe", "e splits off no word"},
      {"q + sinh(t)", kT, "cannot read the expression 'q + sinh(t)': unknown name: q", "unknown name beside a call"},
      {"sinh(q)", kT, "cannot read the expression 'sinh(q)': unknown name: q", "unknown name in an argument"},
      {"1/0", kT, "the expression is undefined", "complex infinity"},
      {"sinh(1/0)", kT, "the expression is undefined", "complex infinity in an argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_math_text(c.text, c.names)), c.expected) << c.label;
}

// A placeholder standing for a hyperbolic call must not be a name that can
// be typed: H0 typed beside sinh(t) once read as a second sinh(t).
TEST(FunctionTextTest, PlaceholdersCannotBeTyped) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"H0+sinh(t)", "cannot read the expression 'H0+sinh(t)': unknown name: H0"},
      {"sinh(t)*H0", "cannot read the expression 'sinh(t)*H0': unknown name: H0"},
      {"H1+sinh(t)+cosh(t)", "cannot read the expression 'H1+sinh(t)+cosh(t)': unknown name: H1"},
      {"\u03c0H0+sinh(t)", "cannot read the expression '\u03c0H0+sinh(t)': unknown name: piH0"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_math_text(c.text, kT)), c.expected) << c.text;
}

// The length bound holds for the text as given, before any rewriting: blanks
// that the rewriting would drop still count.
TEST(FunctionTextTest, LengthCappedBeforeRewriting) {
  const std::string spaced_400 = "2" + std::string(398, ' ') + "t";
  EXPECT_EQ(outcome(read_math_text(spaced_400, kT)), "= " + dump(mul({num(2), sym("t")})));

  const std::string spaced_401 = "2" + std::string(399, ' ') + "t";
  EXPECT_EQ(outcome(read_math_text(spaced_401, kT)),
            "cannot read the expression '" + spaced_401 + "': expression missing or too long");

  const std::string trailing_401 = "t" + std::string(400, ' ');
  EXPECT_EQ(outcome(read_math_text(trailing_401, kT)),
            "cannot read the expression '" + trailing_401 + "': expression missing or too long");

  // Within the bound as given, but longer once e is written out: the
  // rewritten text is not held to the bound of text as typed (this was
  // "expression missing or too long").
  std::string many_e = "e";
  for (int i = 1; i < 100; ++i) many_e += "+e";
  EXPECT_EQ(outcome(read_math_text(many_e, kT)), "= " + dump(mul({num(100), sym_e()})));
}

// Every text within the length bound reads, whatever weight and length its
// rewriting gives it: the strict reader's bounds for typed text (weight 119,
// exponents up to 8) refused a rational function of 124 characters and the
// powers s^10 and t^12 that the helpers' own degree limits allow.
TEST(FunctionTextTest, EveryTextWithinTheLengthReads) {
  const std::string rational =
      "(-s^5 + 9*s^4 - 5*s^3 - 4*s^2 - 5*s + 5)/((s - (-5/2))*(s - (-3/1))*(s^2 + (2)*s + 11)*(s - (5/1))*"
      "(s - (3/2))*(s - (-4))^2)";
  EXPECT_TRUE(read_math_text(rational, kS).ok()) << read_math_text(rational, kS).error();
  // The heaviest rewriting: each letter of a run of allowed names becomes a
  // name and a product, 4 of weight per character, 400 characters in all.
  const std::string letters(400, 't');
  EXPECT_EQ(outcome(read_math_text(letters, kT)), "= " + dump(pw(sym("t"), num(400))));
  // A digit before e, 7 characters of rewritten text for 2 typed ones.
  std::string digits_e = "2e";
  while (digits_e.size() + 3 <= 400) digits_e += "*2e";
  EXPECT_TRUE(read_math_text(digits_e, kT).ok()) << read_math_text(digits_e, kT).error();
  EXPECT_EQ(outcome(read_math_text("s^10 + s^-12", kS)), "= " + dump(add({pw(sym("s"), num(-12)), pw(sym("s"), num(10))})));
  EXPECT_EQ(outcome(read_math_text("t^65", kT)),
            "cannot read the expression 't^65': only small rational exponents are allowed");
}

}  // namespace symparse_functext_test
}  // namespace vq
