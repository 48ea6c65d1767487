// The strict reader: Python expression text to a canonical expression over
// the names a caller allows. Every construct the algebra does not support is
// parsed in full and refused here, so "unsupported syntax" and "cannot parse"
// stay apart.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/num.h"
#include "base/unicode.h"
#include "py/pyfrac.h"
#include "symbolic/symparse.h"

namespace vq {

namespace {

SymTextResult unsupported() { return reader_failure("unsupported syntax"); }

bool is_number(const SymExpr& e, int64_t value) { return e.is(SymTag::Number) && e.num() == SymNum(value); }

struct NamedFunc {
  std::string_view name;
  SymFunc func;
};
constexpr NamedFunc kFunctions[] = {
    {"sin", SymFunc::Sin},   {"cos", SymFunc::Cos},   {"tan", SymFunc::Tan}, {"asin", SymFunc::Asin},
    {"acos", SymFunc::Acos}, {"atan", SymFunc::Atan}, {"exp", SymFunc::Exp}, {"log", SymFunc::Log},
};

SymTextResult syntax_to_sym(const SyntaxNode& node, std::span<const std::string> names, const ReaderBounds& bounds);

// A symbol-free exponent must be a number within the bound: larger powers of
// exact numbers grow without bound.
SymTextResult power(SymExpr a, SymExpr b, const ReaderBounds& bounds) {
  if (!sym_is_constant(b)) return sym_pow(std::move(a), std::move(b));
  if (b.is(SymTag::Number) && b.num().abs() <= SymNum(bounds.max_exponent)) {
    if (is_number(a, 0) && b.num().sign() < 0) return sym_zoo();
    return sym_pow(std::move(a), std::move(b));
  }
  return reader_failure("only small rational exponents are allowed");
}

SymTextResult binary(char op, SymExpr a, SymExpr b, const ReaderBounds& bounds) {
  switch (op) {
    case '+':
      return sym_add({std::move(a), std::move(b)});
    case '-':
      return sym_add({std::move(a), sym_neg(std::move(b))});
    case '*':
      return sym_mul2(std::move(a), std::move(b));
    case '/':
      // Division by an exact zero is a value here, not an error: callers test for zoo and nan.
      if (is_number(b, 0)) return is_number(a, 0) ? sym_nan() : sym_zoo();
      return sym_div(std::move(a), std::move(b));
    case '^':
      return power(std::move(a), std::move(b), bounds);
  }
  return unsupported();
}

SymTextResult call(const SyntaxNode& node, std::span<const std::string> names, const ReaderBounds& bounds) {
  if (node.children.size() != 1 || node.keyword_weight != 0) return unsupported();
  bool is_sqrt = node.name == "sqrt";
  const NamedFunc* found = nullptr;
  for (const auto& f : kFunctions)
    if (f.name == node.name) found = &f;
  if (!is_sqrt && !found) return unsupported();
  SymExpr arg = VQ_TRY(syntax_to_sym(node.children[0], names, bounds));
  if (is_sqrt) return sym_sqrt(std::move(arg));
  return sym_apply(found->func, std::move(arg));
}

SymTextResult syntax_to_sym(const SyntaxNode& node, std::span<const std::string> names, const ReaderBounds& bounds) {
  switch (node.kind) {
    case SyntaxKind::Int:
    case SyntaxKind::Float: {
      std::optional<SymExpr> number = sym_number_literal(node);
      if (!number) return unsupported();
      return std::move(*number);
    }
    case SyntaxKind::Name:
      for (const auto& allowed : names)
        if (allowed == node.name) return sym_symbol(node.name);
      if (node.name == "pi") return sym_pi();
      return reader_failure("unknown name: " + node.name);
    case SyntaxKind::Binary: {
      SymExpr a = VQ_TRY(syntax_to_sym(node.children[0], names, bounds));
      SymExpr b = VQ_TRY(syntax_to_sym(node.children[1], names, bounds));
      return binary(node.op, std::move(a), std::move(b), bounds);
    }
    case SyntaxKind::Unary: {
      SymExpr a = VQ_TRY(syntax_to_sym(node.children[0], names, bounds));
      if (node.op == '-') return sym_neg(std::move(a));
      return a;
    }
    case SyntaxKind::Call:
      return call(node, names, bounds);
    case SyntaxKind::Literal:
    case SyntaxKind::Opaque:
      return unsupported();
  }
  return unsupported();
}

}  // namespace

std::optional<SymExpr> sym_number_literal(const SyntaxNode& node) {
  if (node.kind == SyntaxKind::Int) return sym_num(SymNum(node.int_value));
  if (node.kind != SyntaxKind::Float || !std::isfinite(node.float_value)) return std::nullopt;
  // The decimal as written: a literal with more digits than a double holds
  // (90.060100006304207), or one below the normal doubles (1.65122e-319),
  // is not the shortest decimal of its double, which would drop typed
  // digits; every other literal is that shortest decimal already.
  if (!node.name.empty()) {
    PyResultOf<Rational> written = fraction_from_text(node.name);
    if (written.ok()) return sym_number(std::move(written).value());
  }
  std::optional<Rational> q = rational_from_float_repr(node.float_value);
  if (!q) return std::nullopt;
  return sym_number(std::move(*q));
}

SymTextResult parse_expression_text(std::string_view text, std::span<const std::string> names) {
  return parse_expression_text(text, names, ReaderBounds{});
}

// The length and size bounds keep the conversion cheap: the weight is
// measured over the whole tree before any expression is built.
SymTextResult parse_expression_text(std::string_view text, std::span<const std::string> names, ReaderBounds bounds) {
  std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty() || utf8_count(text) > bounds.max_chars) return reader_failure("expression missing or too long");
  auto tree = parse_python_expr(trimmed);
  if (!tree) return reader_failure("cannot parse: " + std::string(text));
  if (node_weight(*tree) > bounds.max_weight) return reader_failure("expression too complex");
  return syntax_to_sym(*tree, names, bounds);
}

}  // namespace vq
