// The lenient reader: what a person types in school notation, rewritten into
// Python syntax, parsed, and converted with rules and messages of its own.
// Every pattern here is a constant of this file; the user's text is only ever
// the subject of a search, never a pattern.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/num.h"
#include "py/text.h"
#include "py/pyre.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/symread.h"
#include "base/unicode.h"

namespace vq {

namespace {

// Typed expressions are short; the bounds keep every rewriting pass and the
// conversion cheap whatever arrives.
constexpr size_t kMaxTextChars = 300;
constexpr uint64_t kMaxWeight = 159;
// Beyond this a constant exponent builds numbers no one typing a formula means.
constexpr double kMaxExponentMagnitude = 64.0;
// Powered function names rewritten per text; a fifth is left for the parser.
constexpr int kPoweredNamePasses = 4;


struct Replacement {
  std::string_view from;
  std::string_view to;
};
// Applied one after the other, so "^" is gone before any "**" is written.
constexpr Replacement kCharacterReplacements[] = {
    {"^", "**"},       {"\u2212", "-"},     {"\u00b7", "*"}, {"\u00d7", "*"}, {"\u03c0", "pi"}, {"\u00b2", "**2"},
    {"\u00b3", "**3"}, {"\u03b8", "theta"}, {"{", "("},      {"}", ")"},      {"[", "("},       {"]", ")"},
};

// Words that may be powered as in sin^2(x); the longest alternative comes
// first so that sinh is never read as sin followed by h.
constexpr std::string_view kPowerableWords[] = {"arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "asin",
                                                "acos",   "atan",   "sqrt",   "sin",  "cos",  "tan",  "sec",
                                                "csc",    "cot",    "exp",    "log",  "ln"};

const std::string& powered_name_pattern() {
  static const std::string pattern = [] {
    std::vector<std::string_view> words(std::begin(kPowerableWords), std::end(kPowerableWords));
    std::stable_sort(words.begin(), words.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string alternatives;
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) alternatives += '|';
      alternatives += words[i];
    }
    return "\\b(" + alternatives + ")\\s*\\*\\*\\s*(\\d+)\\s*\\(";
  }();
  return pattern;
}

// sin**2(x) becomes (sin(x))**2, so that the power applies to the call.
std::string rewrite_powered_names(std::string text) {
  Rc<CompiledPattern> pattern = re_compile_fixed(powered_name_pattern());
  for (int pass = 0; pass < kPoweredNamePasses; ++pass) {
    PyValue subject = make_str(text);
    auto found = re_match(*pattern, ReMode::Search, subject, 0);
    if (!found.ok() || found->is_none()) break;
    const MatchValue& m = value_match(*found);
    const ReSpan whole = m.spans[0], word = m.spans[1], digits = m.spans[2];
    const size_t open = whole.end - 1;
    auto close = closing_parenthesis(text, open);
    if (!close) break;
    std::string rebuilt = text.substr(0, whole.start);
    rebuilt += '(';
    rebuilt.append(text, word.start, word.end - word.start);
    rebuilt.append(text, open, *close + 1 - open);
    rebuilt += ")**";
    rebuilt.append(text, digits.start, digits.end - digits.start);
    rebuilt.append(text, *close + 1);
    text = std::move(rebuilt);
  }
  return text;
}

constexpr std::string_view kFunctionWords[] = {"ln",   "sin",  "cos",    "tan",    "sec",   "csc",  "cot",
                                               "exp",  "log",  "sinh",   "cosh",   "tanh",  "asin", "acos",
                                               "atan", "sqrt", "arcsin", "arccos", "arctan"};

bool is_allowed(std::string_view word, std::span<const std::string> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

bool is_function_word(std::string_view word) {
  return std::find(std::begin(kFunctionWords), std::end(kFunctionWords), word) != std::end(kFunctionWords);
}

// Each run of letters becomes a name, a constant, a function word, or a
// product of single-letter names (xy is x*y); a name right before "(" gets a
// "*" so that x(x+1) is a product rather than a call.
std::string scan_names(const std::string& text, std::span<const std::string> names) {
  return rewrite_words(text, "[A-Za-z_]+", [&](std::string_view word, bool before_call) {
    const std::string_view suffix = before_call ? "*" : "";
    if (is_allowed(word, names) || word == "e" || word == "pi") return std::string(word) + std::string(suffix);
    if (is_function_word(word)) return std::string(word);
    const bool splits = std::all_of(word.begin(), word.end(), [&](char c) {
      const std::string_view letter(&c, 1);
      return letter == "e" || is_allowed(letter, names);
    });
    if (!splits) return std::string(word);
    return letter_product(word) + std::string(suffix);
  });
}

struct FunctionWord {
  std::string_view word;
  std::optional<SymFunc> func;  // none for sqrt, which is a power
};
constexpr FunctionWord kCallable[] = {
    {"sin", SymFunc::Sin},   {"cos", SymFunc::Cos},     {"tan", SymFunc::Tan},     {"sec", SymFunc::Sec},
    {"csc", SymFunc::Csc},   {"cot", SymFunc::Cot},     {"asin", SymFunc::Asin},   {"acos", SymFunc::Acos},
    {"atan", SymFunc::Atan}, {"arcsin", SymFunc::Asin}, {"arccos", SymFunc::Acos}, {"arctan", SymFunc::Atan},
    {"sinh", SymFunc::Sinh}, {"cosh", SymFunc::Cosh},   {"tanh", SymFunc::Tanh},   {"exp", SymFunc::Exp},
    {"log", SymFunc::Log},   {"ln", SymFunc::Log},      {"sqrt", std::nullopt},
};

struct Converter {
  std::string_view given;
  std::span<const std::string> names;

  SymTextResult unsupported() const { return reader_failure("unsupported syntax in " + str_repr(given)); }

  SymTextResult unknown_name(std::string_view name) const {
    std::string listed;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) listed += ", ";
      listed += names[i];
    }
    return reader_failure("unknown name " + str_repr(name) + " (this capability uses " + listed + ")");
  }

  SymTextResult binary(char op, SymExpr a, SymExpr b) const {
    switch (op) {
      case '+':
        return sym_add({std::move(a), std::move(b)});
      case '-':
        return sym_add({std::move(a), sym_neg(std::move(b))});
      case '*':
        return sym_mul2(std::move(a), std::move(b));
      case '/':
        // The divisor is tested after canonical building, so 1/(x-x) is caught too.
        if (b.is(SymTag::Number) && b.num().is_zero()) return reader_failure("division by zero in the expression");
        return sym_div(std::move(a), std::move(b));
      case '^': {
        auto magnitude = exponent_magnitude(b);
        if (magnitude && *magnitude > kMaxExponentMagnitude)
          return reader_failure("exponents are limited to 64 in size");
        return sym_pow(std::move(a), std::move(b));
      }
    }
    return unsupported();
  }

  SymTextResult call(const SyntaxNode& node) const {
    const FunctionWord* found = nullptr;
    for (const auto& f : kCallable)
      if (f.word == node.name) found = &f;
    if (!found || node.children.size() != 1 || node.keyword_weight != 0) return unsupported();
    SymExpr arg = VQ_TRY(convert(node.children[0]));
    if (!found->func) return sym_pow(std::move(arg), sym_num(SymNum::ratio(1, 2)));
    return sym_apply(*found->func, std::move(arg));
  }

  SymTextResult convert(const SyntaxNode& node) const {
    switch (node.kind) {
      case SyntaxKind::Int:
      case SyntaxKind::Float: {
        std::optional<SymExpr> number = sym_number_literal(node);
        if (!number) return unsupported();
        return std::move(*number);
      }
      case SyntaxKind::Name:
        // Allowed names come first: a capability that uses e gets a symbol e.
        if (is_allowed(node.name, names)) return sym_symbol(node.name);
        if (node.name == "e") return sym_e();
        if (node.name == "pi") return sym_pi();
        return unknown_name(node.name);
      case SyntaxKind::Binary: {
        SymExpr a = VQ_TRY(convert(node.children[0]));
        SymExpr b = VQ_TRY(convert(node.children[1]));
        return binary(node.op, std::move(a), std::move(b));
      }
      case SyntaxKind::Unary: {
        SymExpr a = VQ_TRY(convert(node.children[0]));
        if (node.op == '-') return sym_neg(std::move(a));
        return a;
      }
      case SyntaxKind::Call:
        return call(node);
      case SyntaxKind::Literal:
      case SyntaxKind::Opaque:
        return unsupported();
    }
    return unsupported();
  }
};

}  // namespace

std::string replace_every(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

std::optional<size_t> closing_parenthesis(std::string_view text, size_t open) {
  int64_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  return std::nullopt;
}

std::string rewrite_words(const std::string& text, std::string_view pattern,
                          const std::function<std::string(std::string_view, bool)>& word_text) {
  auto spans = re_match_spans(*re_compile_fixed(pattern), text);
  if (!spans.ok()) return text;
  std::string out;
  out.reserve(text.size() * 2);
  size_t last = 0;
  for (const auto& [start, end] : *spans) {
    out.append(text, last, start - last);
    last = end;
    out += word_text(std::string_view(text).substr(start, end - start), end < text.size() && text[end] == '(');
  }
  out.append(text, last);
  return out;
}

std::string letter_product(std::string_view word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (i) out += '*';
    out += word[i];
  }
  return out;
}

Rc<CompiledPattern> re_compile_fixed(std::string_view pattern) {
  auto p = re_compile(pattern);
  if (!p.ok()) throw std::logic_error("a fixed pattern");
  return std::move(p).value();
}

std::string re_replace_fixed(std::string_view pattern, std::string_view replacement, std::string_view text) {
  Rc<CompiledPattern> p = re_compile_fixed(pattern);
  PyValue subject = make_str(text);
  auto replaced = re_sub(*p, make_str(replacement), subject);
  if (!replaced.ok() || !replaced->is(PyKind::Str)) return std::string(text);
  return std::string(replaced->as_str());
}

namespace {

// Expressions built step by step share their subtrees, and a walk of the
// tree can enter a shared node exponentially often. The search walks the
// tree as it is up to this many compound nodes, then starts again entering
// every distinct node once.
constexpr uint64_t kPlainSearchNodes = 4096;

struct ZooSearch {
  uint64_t visits = 0;
  std::unordered_set<const SymNode*>* seen = nullptr;
};

// True when found; nothing when the plain walk gave up.
std::optional<bool> find_zoo_or_nan(const SymExpr& e, ZooSearch& search) {
  if (e.is(SymTag::Zoo) || e.is(SymTag::Nan)) return true;
  switch (e.tag()) {
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      break;
    default:
      return false;
  }
  if (search.seen == nullptr) {
    if (++search.visits > kPlainSearchNodes) return std::nullopt;
  } else if (!search.seen->insert(e.node()).second) {
    return false;
  }
  for (const SymExpr& a : e.args()) {
    const std::optional<bool> found = find_zoo_or_nan(a, search);
    if (!found || *found) return found;
  }
  return false;
}

}  // namespace

bool sym_has_zoo_or_nan(const SymExpr& e) {
  ZooSearch plain;
  if (const std::optional<bool> found = find_zoo_or_nan(e, plain)) return *found;
  std::unordered_set<const SymNode*> seen;
  ZooSearch once{0, &seen};
  return *find_zoo_or_nan(e, once);
}

std::optional<double> exponent_magnitude(const SymExpr& e) {
  if (!sym_is_constant(e)) return std::nullopt;
  auto value = sym_to_f64(e, no_variables);
  if (!value.ok()) return std::nullopt;
  return std::fabs(*value);
}

SymTextResult read_user_expression(std::string_view text, std::span<const std::string> names) {
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty() || utf8_count(text) > kMaxTextChars)
    return reader_failure("the expression is missing or too long");

  std::string rewritten(trimmed);
  for (const auto& r : kCharacterReplacements) rewritten = replace_every(rewritten, r.from, r.to);
  rewritten = rewrite_powered_names(std::move(rewritten));
  rewritten = scan_names(rewritten, names);
  // The exponent letter of 1e5 or 2.5E-3 stays with its number.
  rewritten = re_replace_fixed("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])", "\\1*\\2", rewritten);
  rewritten = re_replace_fixed("\\)\\s*([A-Za-z0-9(])", ")*\\1", rewritten);

  auto tree = parse_python_expr(rewritten);
  if (!tree) return reader_failure("cannot read the expression " + str_repr(text));
  if (node_weight(*tree) > kMaxWeight) return reader_failure("the expression is too complex");
  SymExpr e = VQ_TRY((Converter{text, names}.convert(*tree)));
  if (sym_has_zoo_or_nan(e)) return reader_failure("the expression is undefined");
  return e;
}

}  // namespace vq
