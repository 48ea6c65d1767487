/*
 * Runs expression texts through parse_expression_text and checks either the message of a refusal
 * or the expression that comes out. Each text goes in with the list of names it may use, and the
 * outcome depends on both. The message table also fixes which complaint is reported when a text
 * has several faults, the length test fixes what the limit counts, and the value table compares
 * results with expressions built directly by the sym_ functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbolic/symparse.h"
#include "symbolic/sym.h"

namespace vq {
namespace symparse_reader_test {

// With this list y is an unknown name, which the row "(x + \n y)" relies on: it parses, then fails
// on the name.
const std::vector<std::string> kX = {"x"};

// The message of a refused text, or "OK" when it converts.
std::string message_of(std::string_view text, const std::vector<std::string>& names = kX) {
  auto r = parse_expression_text(text, names);
  return r.ok() ? "OK" : r.error();
}

// Puts sep before each item but the first, so joined("x", 3, "+") is "x+x+x" and a count of 0
// gives an empty text. 200 items make 200 + 199 = 399 characters; one added blank brings that to
// 400 and two bring it to 401, the two sides of the length limit.
std::string joined(const char* item, int count, const char* sep) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? sep : "") + std::string(item);
  return out;
}

// Where a text has several faults, the rows fix which one is reported: 31 unknown q's are too
// complex before they are unknown, x**9 + q reports the exponent, and sin(q, y) the syntax. In the
// weights that ParserTest checks, a name counts 2, an integer 1 and an addition 2, so 30 x's weigh
// 118 and 31 weigh 122, while 40 ones weigh 118 and 41 weigh 121.
TEST(ExpressionReaderTest, Messages) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "expression missing or too long"},
      {"   ", "expression missing or too long"},
      {" " + joined("x", 200, "+").substr(0, 399) + " ", "expression missing or too long"},
      {joined("x", 200, "+").substr(0, 399) + " ", "expression too complex"},
      {"x y", "cannot parse: x y"},
      {" x y ", "cannot parse:  x y "},
      {"x + \n y", "cannot parse: x + \n y"},
      {"x +", "cannot parse: x +"},
      {joined("x", 30, "+"), "OK"},
      {joined("x", 31, "+"), "expression too complex"},
      {joined("1", 40, "+"), "OK"},
      {joined("1", 41, "+"), "expression too complex"},
      {joined("q", 31, "+"), "expression too complex"},
      {"x**9", "only small rational exponents are allowed"},
      {"x**(17/2)", "only small rational exponents are allowed"},
      {"2**pi", "only small rational exponents are allowed"},
      {"x**sqrt(2)", "only small rational exponents are allowed"},
      {"x**9 + q", "only small rational exponents are allowed"},
      {"E", "unknown name: E"},
      {"e + I", "unknown name: e"},
      {"q + x", "unknown name: q"},
      {"\xce\xb8 * x", "unknown name: \xce\xb8"},
      {"q(x)", "unsupported syntax"},
      {"sin(x, y)", "unsupported syntax"},
      {"sin(q, y)", "unsupported syntax"},
      {"sin(x=1)", "unsupported syntax"},
      {"sin(*x)", "unsupported syntax"},
      {"abs(x)", "unsupported syntax"},
      {"ln(x)", "unsupported syntax"},
      {"f(x)", "unsupported syntax"},
      {"x(2)", "unsupported syntax"},
      {"1e400", "unsupported syntax"},
      {"1j", "unsupported syntax"},
      {"x if y else z", "unsupported syntax"},
      {"[x]", "unsupported syntax"},
      {"(x, y)", "unsupported syntax"},
      {"x and y", "unsupported syntax"},
      {"x < y", "unsupported syntax"},
      {"x % 2", "unsupported syntax"},
      {"x // 2", "unsupported syntax"},
      {"-~x", "unsupported syntax"},
      {"x.real", "unsupported syntax"},
      {"x[0]", "unsupported syntax"},
      {"'x'", "unsupported syntax"},
      {"True", "unsupported syntax"},
      {"x + q(1)", "unsupported syntax"},
      {"(x + \n y)", "unknown name: y"},
      {"sin((x))", "OK"},
      {"x**8 + x**(-8) + x**(1/2) + 2**x + x**-8", "OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.expected) << c.text;
}

// The long name is on the list and is a single node, so neither an unknown name nor complexity can
// decide these cases, only the length.
TEST(ExpressionReaderTest, LengthCountsCharactersOfTheUntrimmedText) {
  std::vector<std::string> names = {std::string(398, 'v')};
  std::string v398 = names[0];
  EXPECT_EQ(message_of(" " + v398 + " ", names), "OK");                              // 400 characters
  EXPECT_EQ(message_of("  " + v398 + " ", names), "expression missing or too long");  // 401
  std::string theta(396, 'v');
  std::string with_theta = theta + "\xce\xb8\xce\xb8";  // 398 characters, 400 bytes
  // With its two blanks this text has 400 characters but 402 bytes, so a limit counted in bytes
  // would refuse it.
  EXPECT_EQ(message_of(" " + with_theta + " ", {with_theta}), "OK");
}

// Decimal literals must come out as exact fractions: 2.5e-3 is 25/10000, reduced to 1/400.
// Division by zero is a value here and not a refusal: 1/0 gives zoo and 0/0 gives nan.
TEST(ExpressionReaderTest, Values) {
  SymExpr x = sym_symbol("x");
  struct Case {
    const char* text;
    SymExpr expected;
    // A listed name wins over a constant: with pi on the list the text "pi" is a symbol, without
    // it the number.
    std::vector<std::string> names;
  } cases[] = {
      {"0.1", sym_number(Rational(BigInt(1), BigInt(10))), kX},
      {"2.5e-3", sym_number(Rational(BigInt(1), BigInt(400))), kX},
      // Literals as written: more digits than a double holds (its shortest
      // decimal is 90.06010000630421), and a subnormal one (1.6512e-319).
      {"90.060100006304207",
       sym_number(Rational(*BigInt::from_decimal("90060100006304207"), *BigInt::from_decimal("1000000000000000"))), kX},
      {"1.65122e-319", sym_number(Rational(BigInt(165122), BigInt::pow(BigInt(10), 324))), kX},
      {"0x_ff", sym_int(255), kX},
      {"pi", sym_pi(), kX},
      {"pi", sym_symbol("pi"), {"pi", "x"}},
      {"0**-1", sym_zoo(), kX},
      {"1/0", sym_zoo(), kX},
      {"x/0", sym_zoo(), kX},
      {"0/0", sym_nan(), kX},
      {"x/(1-1)", sym_zoo(), kX},
      {"+x", x, kX},
      {"-x", sym_neg(x), kX},
      {"x - 1", sym_add({x, sym_int(-1)}), kX},
      {"2*x/3", sym_mul2(sym_number(Rational(BigInt(2), BigInt(3))), x), kX},
      {"x**(-8)", sym_pow(x, sym_int(-8)), kX},
      {"x**(1/2)", sym_sqrt(x), kX},
      {"2**x", sym_pow(sym_int(2), x), kX},
      {"sqrt(x)", sym_sqrt(x), kX},
      {"sin((x))", sym_apply(SymFunc::Sin, x), kX},
      {"log(exp(x))", sym_apply(SymFunc::Log, sym_apply(SymFunc::Exp, x)), kX},
      {"(x + \n y)", sym_add({x, sym_symbol("y")}), {"x", "y"}},
      {"atan(y) * y", sym_mul2(sym_apply(SymFunc::Atan, sym_symbol("y")), sym_symbol("y")), {"x", "y"}},
  };
  for (const auto& c : cases) {
    auto r = parse_expression_text(c.text, c.names);
    // Ends the test at a refused text, so that value() below is not read from a result that holds
    // an error.
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_TRUE(sym_eq(r.value(), c.expected)) << c.text;
  }
}

}  // namespace symparse_reader_test
}  // namespace vq
