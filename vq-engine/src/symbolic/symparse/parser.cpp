// Recursive descent over the tokens with Python's precedence levels. Only
// what the algebra can use is kept as a node; every other construct is read
// in full, its shape checked, and kept as an Opaque node carrying its weight.
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "symbolic/symparse.h"

namespace vq {

namespace {

// Names in this table cannot become a Name node, an attribute, a lambda parameter or a keyword
// argument. True, False and None are listed too, so atom() has to test for those three before it
// asks is_keyword().
constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None",   "True",    "and",      "as",       "assert", "async",  "await", "break",
    "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",      "while",  "with",   "yield"};

bool is_keyword(std::string_view name) {
  for (auto k : kKeywords)
    if (k == name) return true;
  return false;
}

// Nesting beyond this fails instead of exhausting the stack; the readers'
// length limits keep every text they pass far below it.
constexpr int kMaxNesting = 1000;

// The weight passed in must already include the operands. Their nodes are dropped, and
// node_weight() adds this number without looking for children.
SyntaxNode opaque(uint64_t weight) {
  SyntaxNode n;
  n.kind = SyntaxKind::Opaque;
  n.weight = weight;
  return n;
}

// Sets the kind alone. It also starts Binary, Unary and Call nodes, whose op, name and children
// the caller fills in afterwards.
SyntaxNode leaf(SyntaxKind kind) {
  SyntaxNode n;
  n.kind = kind;
  return n;
}

using Parsed = std::optional<SyntaxNode>;

// Each grammar method starts at the current token, calls the next tighter level for its operands
// and leaves the position after what it read. The position never moves back, so a failed method
// may have consumed tokens. For that reason an empty result is passed straight up and ends the
// parse instead of leading to a second attempt.
class Parser {
 public:
  // The token list must not be empty and must finish with an End token, since cur() indexes it
  // unchecked and advance() stops only there.
  explicit Parser(std::vector<PyToken> tokens) : t_(std::move(tokens)) {}

  Parsed parse_all() {
    if (at_end()) return std::nullopt;
    Parsed first = element();
    if (!first) return std::nullopt;
    if (is_op(",")) {
      uint64_t sum = node_weight(*first);
      while (take_op(",")) {
        // A trailing comma is allowed and still makes a tuple: "x," becomes an Opaque of weight 2
        // + 2 = 4.
        if (at_end()) break;
        Parsed next = element();
        if (!next) return std::nullopt;
        sum += node_weight(*next);
      }
      first = opaque(sum + 2);
    }
    // Without this test a valid beginning would pass for the whole text: "x y" would come back as
    // just x.
    if (!at_end()) return std::nullopt;
    return first;
  }

 private:
  // Counts one level of nesting for as long as it lives.
  struct Nest {
    // Holds a reference to the parser's counter, so the destructor gives the level back on each
    // early return as well.
    explicit Nest(int& depth) : d(depth) { ++d; }
    ~Nest() { --d; }
    bool too_deep() const { return d > kMaxNesting; }
    int& d;
  };

  const PyToken& cur() const { return t_[pos_]; }
  // On the last token this returns that same token, so looking ahead cannot read past the list.
  const PyToken& peek() const { return t_[pos_ + 1 < t_.size() ? pos_ + 1 : pos_]; }
  bool at_end() const { return cur().kind == PyTokenKind::End; }
  bool is_op(std::string_view s) const { return cur().kind == PyTokenKind::Op && cur().text == s; }
  bool is_word(std::string_view s) const { return cur().kind == PyTokenKind::Name && cur().text == s; }
  void advance() {
    if (!at_end()) ++pos_;
  }
  // Consumes the token only on a match. A false result leaves the position alone, which lets
  // callers try one alternative after another.
  bool take_op(std::string_view s) {
    if (!is_op(s)) return false;
    advance();
    return true;
  }
  bool take_word(std::string_view s) {
    if (!is_word(s)) return false;
    advance();
    return true;
  }

  // element: "*" bit-or | test [":=" test]
  Parsed element() {
    if (take_op("*")) {
      Parsed v = bit_or();
      if (!v) return std::nullopt;
      return opaque(node_weight(*v) + 2);
    }
    Parsed a = test();
    if (!a) return std::nullopt;
    if (take_op(":=")) {
      Parsed b = test();
      if (!b) return std::nullopt;
      return opaque(node_weight(*a) + node_weight(*b) + 1);
    }
    return a;
  }

  // test: lambda | or-test ["if" or-test "else" test]
  Parsed test() {
    // The counter is shared with not_test() and factor(), so one pair of round brackets costs
    // three levels. With a limit of 1000, x inside 332 pairs uses 999 levels and is read, while
    // 333 pairs fail.
    Nest nest(depth_);
    if (nest.too_deep()) return std::nullopt;
    if (take_word("lambda")) {
      uint64_t names = 0;
      // The End token is neither a name nor an operator, so a lambda without ":" fails here rather
      // than looping forever.
      while (!is_op(":")) {
        const PyToken& tok = cur();
        if (tok.kind == PyTokenKind::Name && !is_keyword(tok.text)) {
          ++names;
        } else if (!(is_op("*") || is_op(",") || is_op("/") || is_op("=") || is_op("**"))) {
          return std::nullopt;
        }
        advance();
      }
      advance();  // ":"
      Parsed body = test();
      if (!body) return std::nullopt;
      // Each parameter name counts 2, as a Name node would: "lambda x, y: x" weighs 2 + 4 + 2 = 8.
      return opaque(node_weight(*body) + 2 * names + 2);
    }
    Parsed value = or_test();
    if (!value) return std::nullopt;
    if (!take_word("if")) return value;
    Parsed cond = or_test();
    if (!cond) return std::nullopt;
    if (!take_word("else")) return std::nullopt;
    // Reading the last branch with test() makes chains group to the right: in "a if b else c if d
    // else e" the second conditional is the alternative of the first.
    Parsed alt = test();
    if (!alt) return std::nullopt;
    return opaque(node_weight(*value) + node_weight(*cond) + node_weight(*alt) + 1);
  }

  // Levels 4 and 5: operands joined by one boolean word.
  Parsed bool_chain(std::string_view word, Parsed (Parser::*next)()) {
    Parsed first = (this->*next)();
    if (!first) return std::nullopt;
    // Without the word the operand goes up unchanged, so passing through this level adds neither a
    // node nor weight. With it, the chain is summed flat and 2 is added once: "a or b or c" weighs
    // 6 + 2 = 8.
    if (!is_word(word)) return first;
    uint64_t sum = node_weight(*first);
    while (take_word(word)) {
      Parsed v = (this->*next)();
      if (!v) return std::nullopt;
      sum += node_weight(*v);
    }
    return opaque(sum + 2);
  }
  Parsed or_test() { return bool_chain("or", &Parser::and_test); }
  Parsed and_test() { return bool_chain("and", &Parser::not_test); }

  Parsed not_test() {
    Nest nest(depth_);
    if (nest.too_deep()) return std::nullopt;
    if (take_word("not")) {
      Parsed v = not_test();
      if (!v) return std::nullopt;
      return opaque(node_weight(*v) + 2);
    }
    return comparison();
  }

  // Takes one comparison operator when there is one. Fails (false in *ok) on
  // a "not" that is not followed by "in".
  bool take_comparison_op(bool* ok) {
    *ok = true;
    const PyToken& tok = cur();
    if (tok.kind == PyTokenKind::Op) {
      static constexpr std::string_view ops[] = {"<", ">", "==", ">=", "<=", "!="};
      for (auto op : ops)
        if (tok.text == op) {
          advance();
          return true;
        }
      return false;
    }
    if (take_word("in")) return true;
    if (take_word("is")) {
      // The result is ignored on purpose, because "is" and "is not" both count as one operator.
      take_word("not");
      return true;
    }
    // By the time "in" turns out to be absent, "not" has been consumed. A plain false would look
    // like the end of the comparison, so *ok has to report the failure.
    if (take_word("not")) {
      if (take_word("in")) return true;
      *ok = false;
    }
    return false;
  }

  Parsed comparison() {
    Parsed first = bit_or();
    if (!first) return std::nullopt;
    uint64_t sum = node_weight(*first);
    uint64_t ops = 0;
    bool ok = true;
    while (take_comparison_op(&ok)) {
      Parsed v = bit_or();
      if (!v) return std::nullopt;
      sum += node_weight(*v);
      ++ops;
    }
    if (!ok) return std::nullopt;
    if (ops == 0) return first;
    // A chain is one node, not nested pairs: "a < b < c" weighs 6 for the names, 2 for the
    // operators and 1 more, 9 in all.
    return opaque(sum + ops + 1);
  }

  // Levels 8 to 13: left-associative binary operators. The four arithmetic
  // operators become Binary nodes; the rest only add their weight.
  template <size_t N>
  Parsed binary_level(const std::array<std::string_view, N>& ops, Parsed (Parser::*next)()) {
    Parsed left = (this->*next)();
    if (!left) return std::nullopt;
    // Each link of a chain nests the tree one level deeper on its left, and
    // every walk over the tree (its weight, its destruction) follows that
    // spine: a chain is held to the nesting limit like brackets are.
    int links = 0;
    // Each round wraps the tree so far as the left operand, so "a-b-c" becomes (a-b)-c. Tokens are
    // compared whole, which keeps "**" from matching "*" here and leaves it to power().
    for (;;) {
      if (cur().kind != PyTokenKind::Op) return left;
      std::string_view found;
      for (auto op : ops)
        if (cur().text == op) found = op;
      if (found.empty()) return left;
      // The count is local to this chain and separate from depth_. A sum of 1001 terms has 1000
      // links and is accepted; one more term fails.
      if (++links > kMaxNesting) return std::nullopt;
      advance();
      Parsed right = (this->*next)();
      if (!right) return std::nullopt;
      // These four are single characters, so found[0] below is the whole operator. "//" does not
      // equal "/" and falls to the Opaque branch: "a // b" weighs 2 + 2 + 2 = 6.
      if (found == "+" || found == "-" || found == "*" || found == "/") {
        SyntaxNode b = leaf(SyntaxKind::Binary);
        b.op = found[0];
        b.children.push_back(std::move(*left));
        b.children.push_back(std::move(*right));
        left = std::move(b);
      } else {
        left = opaque(node_weight(*left) + node_weight(*right) + 2);
      }
    }
  }
  Parsed bit_or() { return binary_level(std::array<std::string_view, 1>{"|"}, &Parser::bit_xor); }
  // Python's "^" is exclusive or and ends up Opaque here. A Binary node whose op is '^' comes only
  // from power() and means "**".
  Parsed bit_xor() { return binary_level(std::array<std::string_view, 1>{"^"}, &Parser::bit_and); }
  Parsed bit_and() { return binary_level(std::array<std::string_view, 1>{"&"}, &Parser::shift); }
  Parsed shift() { return binary_level(std::array<std::string_view, 2>{"<<", ">>"}, &Parser::arith); }
  Parsed arith() { return binary_level(std::array<std::string_view, 2>{"+", "-"}, &Parser::term); }
  Parsed term() {
    return binary_level(std::array<std::string_view, 5>{"*", "/", "//", "%", "@"}, &Parser::factor);
  }

  Parsed factor() {
    Nest nest(depth_);
    if (nest.too_deep()) return std::nullopt;
    if (is_op("+") || is_op("-")) {
      // The sign is copied before advance(), after which cur() is already the next token.
      char op = cur().text[0];
      advance();
      // The operand is a whole factor, powers included, so "-x**2" reads as -(x**2) and "--x"
      // nests two Unary nodes.
      Parsed v = factor();
      if (!v) return std::nullopt;
      SyntaxNode u = leaf(SyntaxKind::Unary);
      u.op = op;
      u.children.push_back(std::move(*v));
      return u;
    }
    if (take_op("~")) {
      Parsed v = factor();
      if (!v) return std::nullopt;
      return opaque(node_weight(*v) + 2);
    }
    if (is_word("await")) return std::nullopt;
    return power();
  }

  // The exponent is a factor, so 2**-x and the right-associative 2**3**4 read as in Python.
  Parsed power() {
    Parsed base = primary();
    if (!base) return std::nullopt;
    if (!take_op("**")) return base;
    // Going through factor() also counts a level for each "**", which bounds the recursion in a
    // long tower of powers.
    Parsed exponent = factor();
    if (!exponent) return std::nullopt;
    SyntaxNode b = leaf(SyntaxKind::Binary);
    b.op = '^';
    b.children.push_back(std::move(*base));
    b.children.push_back(std::move(*exponent));
    return b;
  }

  Parsed primary() {
    Parsed p = atom();
    if (!p) return std::nullopt;
    // Suffixes apply from left to right. In "f(x)(y)" the first round yields a Call node, and the
    // second, whose callee is no longer a bare name, yields an Opaque one.
    for (;;) {
      if (take_op("(")) {
        p = call(std::move(*p));
      } else if (take_op("[")) {
        p = subscript(std::move(*p));
      } else if (take_op(".")) {
        if (cur().kind != PyTokenKind::Name || is_keyword(cur().text)) return std::nullopt;
        advance();
        p = opaque(node_weight(*p) + 2);
      } else {
        return p;
      }
      if (!p) return std::nullopt;
    }
  }

  // After "(": the arguments and the closing ")".
  Parsed call(SyntaxNode callee) {
    // Only plain positional arguments survive as nodes; the others leave just their weight. "f(x,
    // y=1)" gives a Call with one child and a keyword_weight of 2, and the lenient converter
    // relies on that nonzero value to refuse keywords.
    std::vector<SyntaxNode> positional;
    uint64_t keyword_weight = 0;
    uint64_t star_weight = 0;
    bool keyword_seen = false;
    while (!take_op(")")) {
      // One token of lookahead is needed, since a name that turns out not to be a keyword could
      // not be given back once consumed.
      if (cur().kind == PyTokenKind::Name && !is_keyword(cur().text) && peek().kind == PyTokenKind::Op &&
          peek().text == "=") {
        advance();
        advance();
        Parsed v = test();
        if (!v) return std::nullopt;
        keyword_weight += node_weight(*v) + 1;
        keyword_seen = true;
      } else if (take_op("*")) {
        Parsed v = test();
        if (!v) return std::nullopt;
        star_weight += node_weight(*v) + 2;
      } else if (take_op("**")) {
        Parsed v = test();
        if (!v) return std::nullopt;
        star_weight += node_weight(*v) + 1;
        keyword_seen = true;
      } else {
        Parsed v = test();
        if (!v) return std::nullopt;
        if (is_word("for")) {
          Parsed c = comprehension(std::move(*v));
          if (!c) return std::nullopt;
          // Counting a generator as star weight makes the total nonzero, which forces the call to
          // become Opaque below.
          star_weight += node_weight(*c);
        } else {
          // As in Python, "f(a=1, b)" is refused, while a starred argument may still follow a
          // keyword.
          if (keyword_seen) return std::nullopt;
          positional.push_back(std::move(*v));
        }
      }
      // The comma is consumed but ")" is only looked at, because the loop condition takes it. That
      // is how "f(x,)" is accepted.
      if (!take_op(",") && !is_op(")")) return std::nullopt;
    }
    if (star_weight == 0 && callee.kind == SyntaxKind::Name) {
      SyntaxNode c = leaf(SyntaxKind::Call);
      c.name = std::move(callee.name);
      c.children = std::move(positional);
      c.keyword_weight = keyword_weight;
      return c;
    }
    uint64_t sum = keyword_weight + star_weight + node_weight(callee) + 1;
    for (const auto& a : positional) sum += node_weight(a);
    return opaque(sum);
  }

  // A test whose absence is allowed where a subscript part may be empty.
  bool subscript_test_omitted() const { return is_op(",") || is_op(":") || is_op("]"); }

  // After "[": the subscript items and the closing "]".
  Parsed subscript(SyntaxNode target) {
    uint64_t sum = node_weight(target) + 2;
    while (!take_op("]")) {
      if (!is_op(":")) {
        Parsed v = test();
        if (!v) return std::nullopt;
        sum += node_weight(*v);
      }
      bool sliced = false;
      while (take_op(":")) {
        sliced = true;
        // An empty slice part adds nothing, and the loop then looks for another ":". "x[::2]"
        // therefore weighs 4 for the target and brackets, 1 for the step and 1 for the slice, 6 in
        // all.
        if (subscript_test_omitted()) continue;
        Parsed v = test();
        if (!v) return std::nullopt;
        sum += node_weight(*v);
      }
      if (sliced) sum += 1;
      if (!take_op(",") && !is_op("]")) return std::nullopt;
    }
    return opaque(sum);
  }

  // After an element followed by "for": its clauses.
  Parsed comprehension(SyntaxNode head) {
    uint64_t sum = node_weight(head) + 1;
    if (!is_word("for")) return std::nullopt;
    while (take_word("for")) {
      // test() would read "x in y" as a comparison and swallow the "in" expected next; bit_or()
      // stops before it.
      Parsed target = bit_or();
      if (!target) return std::nullopt;
      if (!take_word("in")) return std::nullopt;
      // or_test() leaves a following "if" for the filter loop, where test() would take it as a
      // conditional and demand an "else".
      Parsed iterable = or_test();
      if (!iterable) return std::nullopt;
      sum += node_weight(*target) + node_weight(*iterable) + 1;
      while (take_word("if")) {
        Parsed cond = or_test();
        if (!cond) return std::nullopt;
        sum += node_weight(*cond);
      }
    }
    // "x for x in y" weighs 2 + 1 for the head and 2 + 2 + 1 for the clause, 8 in all. The closing
    // bracket is left to the caller.
    return opaque(sum);
  }

  Parsed atom() {
    const PyToken& tok = cur();
    switch (tok.kind) {
      case PyTokenKind::Number: {
        Parsed n = parse_number_literal(tok.text);
        advance();
        return n;
      }
      case PyTokenKind::Name: {
        if (tok.text == "True" || tok.text == "False" || tok.text == "None") {
          advance();
          return leaf(SyntaxKind::Literal);
        }
        if (is_keyword(tok.text)) return std::nullopt;
        SyntaxNode n = leaf(SyntaxKind::Name);
        n.name = tok.text;
        advance();
        return n;
      }
      case PyTokenKind::String:
        while (cur().kind == PyTokenKind::String) advance();
        // Adjacent strings are one literal, as in Python, so "'a' 'b'" weighs 1. The text itself
        // is not kept.
        return leaf(SyntaxKind::Literal);
      case PyTokenKind::End:
        return std::nullopt;
      case PyTokenKind::Op:
        break;
    }
    if (take_op("...")) return leaf(SyntaxKind::Literal);
    if (take_op("(")) return parenthesized();
    if (take_op("[")) return list_display();
    if (take_op("{")) return brace_display();
    return std::nullopt;
  }

  // After "(": an empty tuple, a grouped element, a generator or a tuple.
  Parsed parenthesized() {
    if (take_op(")")) return opaque(2);
    Parsed first = element();
    if (!first) return std::nullopt;
    if (is_word("for")) {
      Parsed c = comprehension(std::move(*first));
      if (!c || !take_op(")")) return std::nullopt;
      return c;
    }
    // Brackets around a single element leave no trace in the tree or the weight; the grouping
    // lives on in the shape of the nodes.
    if (take_op(")")) return first;
    uint64_t sum = node_weight(*first);
    while (take_op(",")) {
      if (is_op(")")) break;
      Parsed v = element();
      if (!v) return std::nullopt;
      sum += node_weight(*v);
    }
    if (!take_op(")")) return std::nullopt;
    return opaque(sum + 2);
  }

  // After "[": list items, where an item followed by "for" is a comprehension
  // that must close the list.
  Parsed list_display() {
    uint64_t sum = 2;
    while (!take_op("]")) {
      Parsed v = element();
      if (!v) return std::nullopt;
      if (is_word("for")) {
        Parsed c = comprehension(std::move(*v));
        if (!c || !take_op("]")) return std::nullopt;
        return opaque(sum + node_weight(*c));
      }
      sum += node_weight(*v);
      if (!take_op(",") && !is_op("]")) return std::nullopt;
    }
    return opaque(sum);
  }

  // After "{": set or dict items; key and value each count as an item.
  Parsed brace_display() {
    uint64_t sum = 1;
    while (!take_op("}")) {
      take_op("**");
      Parsed last = element();
      if (!last) return std::nullopt;
      if (take_op(":")) {
        sum += node_weight(*last);
        // The key's weight is already in the sum, so last can be reused for the value, which then
        // serves as the head of a comprehension. "{a: b for b in c}" weighs 1 + 2 + 8 = 11.
        last = test();
        if (!last) return std::nullopt;
      }
      if (is_word("for")) {
        Parsed c = comprehension(std::move(*last));
        if (!c || !take_op("}")) return std::nullopt;
        return opaque(sum + node_weight(*c));
      }
      sum += node_weight(*last);
      if (!take_op(",") && !is_op("}")) return std::nullopt;
    }
    return opaque(sum);
  }

  std::vector<PyToken> t_;
  size_t pos_ = 0;
  // The number of Nest objects now alive, shared by the recursive methods that guard themselves
  // with one.
  int depth_ = 0;
};

}  // namespace

// Text that cannot be split into tokens and text that breaks the grammar both give an empty
// result, so a caller cannot tell them apart.
std::optional<SyntaxNode> parse_python_expr(std::string_view text) {
  auto tokens = tokenize_python(text);
  if (!tokens) return std::nullopt;
  Parser parser(std::move(*tokens));
  return parser.parse_all();
}

// The measure callers hold against their complexity limit. It is a plain sum, so the order of
// visiting does not matter: "sin(x)+1" is 2 for the sum, 3 for the call, 2 for x and 1 for the
// number, 8 in all.
uint64_t node_weight(const SyntaxNode& node) {
  // By an explicit stack: the tree may be as deep as the parser's limits allow.
  uint64_t w = 0;
  std::vector<const SyntaxNode*> pending{&node};
  while (!pending.empty()) {
    const SyntaxNode& n = *pending.back();
    pending.pop_back();
    switch (n.kind) {
      case SyntaxKind::Int:
      case SyntaxKind::Float:
      case SyntaxKind::Literal:
        w += 1;
        break;
      case SyntaxKind::Name:
        w += 2;
        break;
      case SyntaxKind::Binary:
      case SyntaxKind::Unary:
        w += 2;
        for (const auto& c : n.children) pending.push_back(&c);
        break;
      case SyntaxKind::Call:
        // Keyword arguments have no child nodes, so their stored weight must be added here or they
        // would count for nothing.
        w += 3 + n.keyword_weight;
        for (const auto& c : n.children) pending.push_back(&c);
        break;
      case SyntaxKind::Opaque:
        w += n.weight;
        break;
    }
  }
  return w;
}

}  // namespace vq
