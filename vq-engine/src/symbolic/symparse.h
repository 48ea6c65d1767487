#pragma once
// Expression text in Python syntax: the tokenizer and number literals, the
// syntax tree with its weight, and the strict reader that turns a text into a
// canonical expression over the names a caller allows.
//
// The parser reads the whole of Python's expression grammar even though the
// algebra uses only numbers, names, + - * / **, signs and calls: a construct
// the algebra cannot use still parses (as an Opaque node with a weight), so a
// reader can tell "not supported" apart from "not Python", and refuse a text
// by its size before converting anything.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "base/result.h"
#include "symbolic/sym.h"

namespace vq {

enum class PyTokenKind : uint8_t { Number, Name, String, Op, End };

struct PyToken {
  PyTokenKind kind = PyTokenKind::End;
  std::string text;  // the literal, name or operator as written; empty for String and End
};

enum class SyntaxKind : uint8_t { Int, Float, Literal, Name, Binary, Unary, Call, Opaque };

// One node of the syntax tree; each node owns its children. Only the fields
// of its kind are meaningful.
struct SyntaxNode {
  SyntaxKind kind = SyntaxKind::Literal;
  BigInt int_value;                  // Int: the literal's value, never negative
  double float_value = 0.0;          // Float
  std::string name;                  // Name; Call: the callee's name; Float: the literal as written, no underscores
  char op = 0;                       // Binary: '+' '-' '*' '/' and '^' for **; Unary: '+' '-'
  std::vector<SyntaxNode> children;  // Binary: left, right; Unary: operand; Call: positional arguments
  uint64_t keyword_weight = 0;       // Call: sum over keyword arguments of (value's weight + 1)
  uint64_t weight = 0;               // Opaque: its weight
};

// The tokens of a text, ending with one End token; nothing when the text is
// not made of Python tokens (bad character, unclosed string or bracket, a
// non-comment line after a line break outside brackets).
std::optional<std::vector<PyToken>> tokenize_python(std::string_view text);
// An Int, Float or Literal (imaginary) node for the text of a Number token;
// nothing when the literal is invalid (01, 1__0, 0b102, bare 0x, 1e+, 2x).
std::optional<SyntaxNode> parse_number_literal(std::string_view text);
// The digit text without its underscores; nothing when an underscore leads or
// does not stand between two hexadecimal digits.
std::optional<std::string> strip_digit_underscores(std::string_view text);

// The syntax tree of a text in Python's expression syntax; nothing when the
// text does not tokenize or parse (no detail is given).
std::optional<SyntaxNode> parse_python_expr(std::string_view text);
// The weight of a tree: the size of the text's structure. Never fails.
uint64_t node_weight(const SyntaxNode& node);

// The exact number of an Int or Float node, a float as the rational its
// shortest repr reads as (0.1 is 1/10); nothing for inf and nan and for a node
// of another kind.
std::optional<SymExpr> sym_number_literal(const SyntaxNode& node);

using SymTextResult = BasicResult<SymExpr, std::string>;
// A reader's failure: the sentence that says why the text is not read.
inline SymTextResult reader_failure(std::string sentence) { return SymTextResult(std::move(sentence)); }
// The bounds of the strict reader on one text: its length in characters
// (Unicode scalar values), the weight of its tree and the size of a
// symbol-free exponent, all inclusive.
struct ReaderBounds {
  size_t max_chars = 400;
  uint64_t max_weight = 119;
  int64_t max_exponent = 8;
};

// The canonical expression of a text over the allowed names (and pi), or one
// of the messages "expression missing or too long", "cannot parse: {}",
// "expression too complex", "unsupported syntax", "unknown name: {}",
// "only small rational exponents are allowed". The bounds are the defaults
// of ReaderBounds unless a caller that has bounded the text itself gives its
// own.
SymTextResult parse_expression_text(std::string_view text, std::span<const std::string> names);
SymTextResult parse_expression_text(std::string_view text, std::span<const std::string> names, ReaderBounds bounds);

}  // namespace vq
