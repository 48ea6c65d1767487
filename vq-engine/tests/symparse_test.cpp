/*
 * Checks the reading of Python expressions in three steps: text to tokens, one number's text to a
 * literal node, and a whole text to a syntax tree with its weight. Small helpers flatten each
 * result into one string, so that a table row can state its outcome as plain text, with FAIL for a
 * refusal. The steps differ in what they refuse: 2x is one token to the tokenizer and is turned
 * down only as a number. The last test feeds the parser very deep nesting, which must end in a
 * refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "symbolic/symparse.h"

namespace vq {
namespace symparse_test {

// Tokens as "kind:text" joined by blanks; "FAIL" when the text does not tokenize.
std::string token_text(std::string_view text) {
  // An empty optional means refusal. An empty text is not refused: it yields the End token alone
  // and prints as "end".
  auto tokens = tokenize_python(text);
  if (!tokens) return "FAIL";
  std::string out;
  for (const auto& t : *tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case PyTokenKind::Number: out += "num:" + t.text; break;
      case PyTokenKind::Name: out += "name:" + t.text; break;
      // The text of a string token is left out, so the rows check only that a string was found and
      // where it ended.
      case PyTokenKind::String: out += "str"; break;
      case PyTokenKind::Op: out += "op:" + t.text; break;
      case PyTokenKind::End: out += "end"; break;
    }
  }
  return out;
}

// Some texts pass here and fail later. Brackets are only counted, so "(]" gives tokens, and
// ParserTest expects the same text not to parse. A line break counts as plain space inside
// brackets, while outside them only blank or comment lines may follow it.
TEST(TokenizerTest, TokensOfTexts) {
  struct Case {
    const char* text;
    const char* tokens;
    // Names the row in a failure message, since several texts hold line breaks or escapes that are
    // hard to read there.
    const char* label;
  } cases[] = {
      {"x # note", "name:x end", "comment to the end"},
      {"x\n# note\n\n", "name:x end", "comment lines after a line break"},
      {"x\r\n", "name:x end", "CRLF at the end"},
      {"x\ny", "FAIL", "a second line outside brackets"},
      {"(x\n+ y)", "op:( name:x op:+ name:y op:) end", "line break inside brackets"},
      {"x + \\\ny", "name:x op:+ name:y end", "backslash continuation"},
      {"x + \\\r\ny", "FAIL", "backslash takes the CR only; the LF then ends the expression"},
      {"x \\ y", "FAIL", "backslash not before a line break"},
      {"b'abc'", "str end", "prefixed string"},
      {"'a\\'b'", "str end", "escaped quote"},
      {"'abc", "FAIL", "unclosed string"},
      {"'a\nb'", "FAIL", "line feed inside a string"},
      {"'a' 'b'", "str str end", "adjacent strings"},
      {"'''a'b\n'''", "str end", "triple-quoted string"},
      {"'''abc''", "FAIL", "unclosed triple-quoted string"},
      {"rb'x' f\"y\" rr'z'", "str str str end", "string prefixes"},
      {"abc'x'", "name:abc str end", "a name that is no prefix"},
      {"2x", "num:2x end", "digits and letters make one number token"},
      {"x2", "name:x2 end", "digits after a letter stay in the name"},
      {"1e-5", "num:1e-5 end", "signed exponent"},
      {"0x1e-5", "num:0x1e op:- num:5 end", "no exponent sign in hexadecimal"},
      {".5+x.y", "num:.5 op:+ name:x op:. name:y end", "point before a digit and as an operator"},
      {"a**=b", "name:a op:**= name:b end", "three-character operator"},
      {"f(...)", "name:f op:( op:... op:) end", "ellipsis"},
      {"a != b", "name:a op:!= name:b end", "not-equal"},
      {"a ! b", "FAIL", "lone exclamation mark"},
      {"a $ b", "FAIL", "dollar sign"},
      {"a\vb", "FAIL", "vertical tab"},
      {")", "FAIL", "negative depth"},
      {"((x)", "FAIL", "unclosed bracket"},
      {"(]", "op:( op:] end", "bracket kinds are not paired here"},
      {"\xce\xb8\xe2\x82\x81 + x\xc2\xb2", "name:\xce\xb8\xe2\x82\x81 op:+ name:x\xc2\xb2 end",
       "non-ASCII letters and numeric characters in names"},
      {"x \xe2\x88\x92 y", "FAIL", "minus sign U+2212 is not an operator"},
      {"", "end", "empty text"},
  };
  for (const auto& c : cases) EXPECT_EQ(token_text(c.text), c.tokens) << c.label;
}

// A literal's node as text: "int N", "float X", "literal" or "FAIL".
std::string literal_text(std::string_view text) {
  auto node = parse_number_literal(text);
  if (!node) return "FAIL";
  switch (node->kind) {
    // Printed through to_decimal because the value may exceed 64 bits, as the 30-digit row does.
    case SyntaxKind::Int: return "int " + node->int_value.to_decimal();
    case SyntaxKind::Float: {
      char buf[64];
      // 17 significant digits tell any two doubles apart, which is why 2.5e-3 shows as
      // 0.0025000000000000001. The longest such text stays well under the 64 bytes of buf.
      std::snprintf(buf, sizeof buf, "float %.17g", node->float_value);
      return buf;
    }
    case SyntaxKind::Literal: return "literal";
    // No row expects "other", so a node of an unforeseen kind fails its comparison.
    default: return "other";
  }
}

// An underscore may stand singly between digits or right after a base prefix, so 0x_ff is 255 but
// 1__0 and 1_ are refused. Leading zeros pass only when the whole integer is zero: 00 is 0, 01 is
// refused. A float out of range is still a literal here, 1e400 becoming inf and 1e-400 becoming 0;
// the expression reader is what refuses 1e400.
TEST(NumberLiteralTest, ValuesAndRefusals) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"0x_ff", "int 255"},
      {"0o17", "int 15"},
      {"0b101", "int 5"},
      {"0X1F", "int 31"},
      {"0xdead_beef", "int 3735928559"},
      {"1_000", "int 1000"},
      {"00", "int 0"},
      {"0_0", "int 0"},
      {"123456789012345678901234567890", "int 123456789012345678901234567890"},
      {"1__0", "FAIL"},
      {"0b102", "FAIL"},
      {"0x", "FAIL"},
      {"0x_", "FAIL"},
      {"0x__f", "FAIL"},
      {"0o8", "FAIL"},
      {"01", "FAIL"},
      {"1_", "FAIL"},
      {"1_.5", "FAIL"},
      {"1.", "float 1"},
      {".5", "float 0.5"},
      {"1E5", "float 100000"},
      {"2.5e-3", "float 0.0025000000000000001"},
      {"1_e5", "float 100000"},
      {"1.5_e3", "float 1500"},
      {"1e400", "float inf"},
      {"1e-400", "float 0"},
      {"4.9e-324", "float 4.9406564584124654e-324"},
      {"1e", "FAIL"},
      {"1e+", "FAIL"},
      {"1a", "FAIL"},
      {"1e5e3", "FAIL"},
      {"1.2.3", "FAIL"},
      {"2x", "FAIL"},
      {"3j", "literal"},
      {"2J", "literal"},
      {"1.5e3j", "literal"},
      {"1jj", "literal"},
      {"0x1j", "FAIL"},
      {"01j", "FAIL"},
  };
  for (const auto& c : cases) EXPECT_EQ(literal_text(c.text), c.expected) << c.text;
}

// A tree as text: ints and names as written, floats with "f", literals "lit",
// Binary and Unary in parentheses, calls with "; kw=N", Opaque "#N".
std::string tree_text(const SyntaxNode& n) {
  switch (n.kind) {
    case SyntaxKind::Int: return n.int_value.to_decimal();
    case SyntaxKind::Float: return "f" + std::to_string(n.float_value);
    case SyntaxKind::Literal: return "lit";
    case SyntaxKind::Name: return n.name;
    case SyntaxKind::Binary:
      // The parentheses are written for every binary node, so the text shows how operators group:
      // 2**3**2 gives (2 ^ (3 ^ 2)), while a - b - c gives ((a - b) - c). A power appears as ^
      // here, whereas the source operator ^ ends up Opaque.
      return "(" + tree_text(n.children[0]) + " " + n.op + " " + tree_text(n.children[1]) + ")";
    // Starting from a std::string keeps + a concatenation; a bare literal plus a char would only
    // move a pointer.
    case SyntaxKind::Unary: return std::string("(") + n.op + tree_text(n.children[0]) + ")";
    case SyntaxKind::Call: {
      std::string out = n.name + "(";
      for (size_t i = 0; i < n.children.size(); ++i) out += (i ? ", " : "") + tree_text(n.children[i]);
      // Keyword arguments are not among the children and show only through their weight: sin(x,
      // k=1) prints one argument and kw=2.
      return out + "; kw=" + std::to_string(n.keyword_weight) + ")";
    }
    // An Opaque node shows nothing but its weight, so for such syntax a row checks that it parses
    // and how much it counts.
    case SyntaxKind::Opaque: return "#" + std::to_string(n.weight);
  }
  return "?";
}

// Weights add up over the tree: a name is 2, a number 1, a unary or binary operator 2 and a call
// 3, each plus its operands. So -x**2 is 2 + 1 + 2 for the power and 2 for the minus, 7 in all.
// Parentheses around a single expression add nothing, but a trailing comma makes a tuple: (x)
// weighs 2 and (x,) weighs 4.
TEST(ParserTest, TreesAndWeights) {
  struct Case {
    const char* text;
    const char* tree;  // "FAIL" when the text must not parse
    uint64_t weight;
  } cases[] = {
      {"x", "x", 2},
      {"(x)", "x", 2},
      {"((sin((x))))", "sin(x; kw=0)", 5},
      {"x,", "#4", 4},
      {"x, y,", "#6", 6},
      {"()", "#2", 2},
      {"(x,)", "#4", 4},
      {"(x, y)", "#6", 6},
      {"-x**2", "(-(x ^ 2))", 7},
      {"2**-1", "(2 ^ (-1))", 6},
      {"2**3**2", "(2 ^ (3 ^ 2))", 7},
      {"a - b - c", "((a - b) - c)", 10},
      {"x*2/y+-1", "(((x * 2) / y) + (-1))", 14},
      {"a ^ b", "#6", 6},
      {"x // 2", "#5", 5},
      {"x % 2 @ y", "#9", 9},
      {"a | b & c << d", "#14", 14},
      {"-~x", "(-#4)", 6},
      {"sin(x)", "sin(x; kw=0)", 5},
      {"sin(x, k=1)", "sin(x; kw=2)", 7},
      {"f(x, y,)", "f(x, y; kw=0)", 7},
      {"f()", "f(; kw=0)", 3},
      {"sin(*a)", "#7", 7},
      {"f(**k)", "#6", 6},
      {"f(a, *b, c)", "#11", 11},
      {"f(x for x in y)", "#11", 11},
      {"f(x)(y)", "#8", 8},
      {"x.real", "#4", 4},
      {"x[0]", "#5", 5},
      {"x[]", "#4", 4},
      {"x[1:2:3:4]", "#9", 9},
      {"x[a, b:c]", "#11", 11},
      {"x[::]", "#5", 5},
      {"lambda x: x", "#6", 6},
      {"lambda: 0", "#3", 3},
      {"lambda *a, **k: a", "#8", 8},
      {"x if y else z", "#7", 7},
      {"x if y else lambda: z", "#9", 9},
      {"not x", "#4", 4},
      {"x and y or z", "#10", 10},
      {"a < b < c", "#9", 9},
      {"a is not b", "#6", 6},
      {"a not in b", "#6", 6},
      {"x := 1", "#4", 4},
      {"*x", "#4", 4},
      {"[]", "#2", 2},
      {"{}", "#1", 1},
      {"[x for x in y if x]", "#12", 12},
      {"[a, b for x in y]", "#12", 12},
      {"(x for x in y)", "#8", 8},
      {"{x for x in y}", "#9", 9},
      {"{k: v for k in d}", "#11", 11},
      {"{1: 2, **d}", "#5", 5},
      {"True", "lit", 1},
      {"'a' \"b\"", "lit", 1},
      {"...", "lit", 1},
      {"0.5", "f0.500000", 1},
      {"3j", "lit", 1},
      {"(1 +\n 2)", "(1 + 2)", 4},
      {"", "FAIL", 0},
      {"x if y", "FAIL", 0},
      {"lambda x=1: x", "FAIL", 0},
      {"lambda (x): x", "FAIL", 0},
      {"sin(k=1, x)", "FAIL", 0},
      {"f(**k, a)", "FAIL", 0},
      {"f(True=1)", "FAIL", 0},
      {"a not b", "FAIL", 0},
      {"x.True", "FAIL", 0},
      {"await x", "FAIL", 0},
      {"x y", "FAIL", 0},
      {"2 x", "FAIL", 0},
      {"x +", "FAIL", 0},
      {"1 +\n 2", "FAIL", 0},
      {"x = 1", "FAIL", 0},
      {"x; y", "FAIL", 0},
      {"x -> y", "FAIL", 0},
      {"(]", "FAIL", 0},
      {"[x for x in y, z]", "FAIL", 0},
      {"[x for x y]", "FAIL", 0},
      {"for", "FAIL", 0},
      {"01", "FAIL", 0},
      {"x[,]", "FAIL", 0},
  };
  for (const auto& c : cases) {
    auto tree = parse_python_expr(c.text);
    // Converted to std::string so that the contents are compared and not two addresses.
    if (std::string(c.tree) == "FAIL") {
      EXPECT_FALSE(tree.has_value()) << c.text;
      // A refused text has no tree to inspect, so the row's weight of 0 is not compared with
      // anything.
      continue;
    }
    ASSERT_TRUE(tree.has_value()) << c.text;
    EXPECT_EQ(tree_text(*tree), c.tree) << c.text;
    EXPECT_EQ(node_weight(*tree), c.weight) << c.text;
  }
}

// Each opener makes the parser nest in a different construct. The blank in "not " matters, since
// without it the repeated words would run together into one name.
TEST(ParserTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
  for (const char* open : {"(", "-", "not ", "[", "lambda:"}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    text += "x";
    // Brackets are closed again so that the text is balanced and its depth is the only reason left
    // to refuse it; the prefix openers need no closing.
    if (std::string(open) == "(") text += std::string(100000, ')');
    if (std::string(open) == "[") text += std::string(100000, ']');
    EXPECT_FALSE(parse_python_expr(text).has_value()) << open;
  }
  // A left-associative chain nests as deep as it is long.
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += "x+";
  chain += "x";
  EXPECT_FALSE(parse_python_expr(chain).has_value());
  std::string sum = "x";
  // Adds 999 terms to the first x, giving 1000 names and 999 additions, a chain that must still be
  // accepted.
  for (int i = 0; i < 999; ++i) sum += "+x";
  auto long_sum = parse_python_expr(sum);
  ASSERT_TRUE(long_sum.has_value());
  // 999 additions and 1000 names at 2 each make 3998.
  EXPECT_EQ(node_weight(*long_sum), 999u * 2 + 1000u * 2);
  // Nesting that a reader's 400 characters allow still parses.
  std::string deep(199, '(');
  // 199 brackets on each side and the x make 399 characters.
  deep += 'x';
  deep.append(199, ')');
  auto tree = parse_python_expr(deep);
  ASSERT_TRUE(tree.has_value());
  // The weight is that of x alone, because the brackets leave no node behind.
  EXPECT_EQ(node_weight(*tree), 2u);
}

}  // namespace symparse_test
}  // namespace vq
