// Python's lexical rules for one expression, with three simplifications:
// strings keep no text, a line break outside brackets ends the expression,
// and operators come from a fixed table matched longest first.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numtext.h"
#include "base/ascii.h"
#include "symbolic/symparse.h"
#include "base/unicode.h"

namespace vq {

namespace {

using Chars = std::vector<char32_t>;

bool is_hex_digit(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_quote(char32_t c) { return c == '"' || c == '\''; }

bool is_name_start(char32_t c) {
  // 0xAA is the first alphabetic character beyond ASCII, so the range test spares the Unicode
  // lookup below it.
  return is_ascii_letter(c) || c == '_' || (c >= 0xAA && uchar_is_alphabetic(c));
}

bool is_name_continue(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
  if (uchar_is_alphabetic(c)) return true;
  std::string_view cat = uchar_general_category(c);
  return cat == "Nd" || cat == "Nl" || cat == "No";
}

// The range is half-open: cs[from] up to but not including cs[to], turned back into UTF-8.
std::string encode(const Chars& cs, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) utf8_append(out, cs[i]);
  return out;
}

// From a line break at depth 0: every following line must be blank or a comment.
bool only_comment_lines_from(const Chars& cs, size_t i) {
  // The bound is <= because i may stand just past the text, which counts as one last blank line.
  // For "x\n" with i = 1 the rounds see i = 1 and i = 2, both blank, and then i = 3 ends the loop.
  while (i <= cs.size()) {
    size_t end = i;
    while (end < cs.size() && cs[end] != '\n') ++end;
    size_t a = i, b = end;
    while (a < b && uchar_is_white_space(cs[a])) ++a;
    while (b > a && uchar_is_white_space(cs[b - 1])) --b;
    if (a < b && cs[a] != '#') return false;
    i = end + 1;
  }
  return true;
}

// The index just past the string whose opening quote is at i; 0 on failure
// (a string never ends at index 0).
size_t string_end(const Chars& cs, size_t i) {
  char32_t q = cs[i];
  size_t n = cs.size();
  // For '' followed by another character this test fails, and the plain scan below finds the
  // closing quote at i + 1 and returns i + 2.
  if (i + 2 < n && cs[i + 1] == q && cs[i + 2] == q) {
    size_t j = i + 3;
    while (j < n) {
      // A backslash takes the next character with it, so an escaped quote does not close the
      // string. Python applies this to raw strings too, which is why the prefix is not needed
      // here. The jump may pass n; the loop then ends and the string counts as unterminated.
      if (cs[j] == '\\') {
        j += 2;
      } else if (j + 2 < n && cs[j] == q && cs[j + 1] == q && cs[j + 2] == q) {
        return j + 3;
      } else {
        ++j;
      }
    }
    return 0;
  }
  size_t j = i + 1;
  while (j < n) {
    if (cs[j] == '\\') {
      j += 2;
    } else if (cs[j] == '\n') {
      return 0;
    } else if (cs[j] == q) {
      return j + 1;
    } else {
      ++j;
    }
  }
  return 0;
}

// Looks at the name directly before a quote. When it is no prefix, as with sin, the caller emits
// it as a Name and the quote opens a string of its own in the next round.
bool is_string_prefix(const Chars& cs, size_t from, size_t to) {
  if (to - from > 2) return false;
  for (size_t i = from; i < to; ++i)
    if (std::u32string_view(U"rRbBuUfF").find(cs[i]) == std::u32string_view::npos) return false;
  return true;
}

constexpr std::array<std::string_view, 5> kOps3 = {"**=", "//=", ">>=", "<<=", "..."};
constexpr std::array<std::string_view, 19> kOps2 = {"**", "//", "<<", ">>", "<=", ">=", "==",
                                                    "!=", "->", ":=", "+=", "-=", "*=", "/=",
                                                    "%=", "&=", "|=", "^=", "@="};
// Must hold the same characters in the same order as kOps1Ascii in tokenize_python, which turns a
// position found here into the token's text.
constexpr std::u32string_view kOps1 = U"+-*/%@&|^~<>()[]{},:.;=";

bool matches_at(const Chars& cs, size_t i, std::string_view op) {
  if (i + op.size() > cs.size()) return false;
  for (size_t k = 0; k < op.size(); ++k)
    if (cs[i + k] != static_cast<char32_t>(op[k])) return false;
  return true;
}

PyToken token(PyTokenKind kind, std::string text) { return PyToken{kind, std::move(text)}; }

}  // namespace

// Walks the characters once, choosing the token by its first character. A successful result ends
// with an End token, even when the text holds only spaces or comments; nothing is returned for an
// unknown character, an unterminated string or unbalanced brackets.
std::optional<std::vector<PyToken>> tokenize_python(std::string_view text) {
  const Chars cs = utf8_scalars(text);
  const size_t n = cs.size();
  std::vector<PyToken> out;
  long depth = 0;
  size_t i = 0;
  while (i < n) {
    char32_t c = cs[i];
    if (c == ' ' || c == '\t' || c == '\f') {
      ++i;
    } else if (c == '\n' || c == '\r') {
      if (depth > 0) {
        ++i;
        continue;
      }
      if (!only_comment_lines_from(cs, i)) return std::nullopt;
      break;
    } else if (c == '#') {
      while (i < n && cs[i] != '\n') ++i;
    } else if (c == '\\') {
      if (i + 1 >= n || (cs[i + 1] != '\r' && cs[i + 1] != '\n')) return std::nullopt;
      i += 2;
    } else if (is_ascii_digit(c) || (c == '.' && i + 1 < n && is_ascii_digit(cs[i + 1]))) {
      size_t start = i;
      // After e or E a sign belongs to a decimal number but not to a hexadecimal one: 1e-5 is one
      // token, while 0xe+1 is 0xe, + and 1.
      bool hex = n - start >= 2 && cs[start] == '0' && (cs[start + 1] == 'x' || cs[start + 1] == 'X');
      ++i;
      while (i < n) {
        char32_t d = cs[i];
        // The scan takes letters and points freely and leaves judgement to parse_number_literal,
        // so 2x becomes one Number token, which that function refuses.
        if (is_ascii_letter(d) || is_ascii_digit(d) || d == '.' || d == '_') {
          ++i;
        } else if ((d == '+' || d == '-') && (cs[i - 1] == 'e' || cs[i - 1] == 'E') && !hex) {
          ++i;
        } else {
          break;
        }
      }
      out.push_back(token(PyTokenKind::Number, encode(cs, start, i)));
    } else if (is_name_start(c)) {
      size_t start = i;
      ++i;
      while (i < n && is_name_continue(cs[i])) ++i;
      if (i < n && is_quote(cs[i]) && is_string_prefix(cs, start, i)) {
        size_t end = string_end(cs, i);
        if (end == 0) return std::nullopt;
        out.push_back(token(PyTokenKind::String, {}));
        i = end;
      } else {
        out.push_back(token(PyTokenKind::Name, encode(cs, start, i)));
      }
    } else if (is_quote(c)) {
      size_t end = string_end(cs, i);
      if (end == 0) return std::nullopt;
      out.push_back(token(PyTokenKind::String, {}));
      i = end;
    } else {
      // The first match wins, so the tables must be tried from longest to shortest: otherwise **=
      // would come out as * three times or as ** and =.
      std::string_view op;
      for (auto o : kOps3)
        if (op.empty() && matches_at(cs, i, o)) op = o;
      for (auto o : kOps2)
        if (op.empty() && matches_at(cs, i, o)) op = o;
      if (op.empty()) {
        size_t k = kOps1.find(c);
        if (k == std::u32string_view::npos) return std::nullopt;
        static constexpr std::string_view kOps1Ascii = "+-*/%@&|^~<>()[]{},:.;=";
        op = kOps1Ascii.substr(k, 1);
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
          // Refusing as soon as depth drops below zero catches ")(", whose final count would be
          // zero.
          if (--depth < 0) return std::nullopt;
        }
      }
      out.push_back(token(PyTokenKind::Op, std::string(op)));
      // Operators are pure ASCII, so their byte length equals the number of characters to skip in
      // cs.
      i += op.size();
    }
  }
  if (depth != 0) return std::nullopt;
  out.push_back(token(PyTokenKind::End, {}));
  return out;
}

// Removes the underscores Python allows for grouping: "1_000" gives "1000", while "_1", "1_" and
// "1__0" give nothing. Hexadecimal digits count as neighbours because the digits after 0x pass
// through here too.
std::optional<std::string> strip_digit_underscores(std::string_view text) {
  if (!text.empty() && text.front() == '_') return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out.push_back(text[i]);
      continue;
    }
    // text[i - 1] exists because a leading underscore was refused above.
    if (i + 1 >= text.size() || !is_hex_digit(static_cast<unsigned char>(text[i - 1])) ||
        !is_hex_digit(static_cast<unsigned char>(text[i + 1])))
      return std::nullopt;
  }
  return out;
}

// Decides the form by prefix, then suffix, then content, and returns nothing for text that fits
// none. Lowercasing first lets 0X1F, 2J and 1E5 share the branches of their lowercase forms.
std::optional<SyntaxNode> parse_number_literal(std::string_view written) {
  std::string text(written);
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');

  SyntaxNode node;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    int radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    std::string_view rest = std::string_view(text).substr(2);
    // Python allows one underscore right after the prefix, as in 0x_ff; a second one is left for
    // strip_digit_underscores to refuse.
    if (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
    auto digits = strip_digit_underscores(rest);
    if (!digits || digits->empty()) return std::nullopt;
    for (char ch : *digits) {
      // 99 exceeds every radix, so a character that is no digit fails the same test as one too
      // large, such as the 2 in 0b12.
      int v = is_ascii_digit(static_cast<unsigned char>(ch)) ? ch - '0'
              : (ch >= 'a' && ch <= 'f')                     ? ch - 'a' + 10
                                                             : 99;
      if (v >= radix) return std::nullopt;
    }
    node.kind = SyntaxKind::Int;
    // Every digit was checked against the radix above, so the conversion cannot fail on its input.
    mpz_set_str(node.int_value.raw(), digits->c_str(), radix);
    return node;
  }

  if (!text.empty() && text.back() == 'j') {
    if (!parse_number_literal(std::string_view(text).substr(0, text.size() - 1))) return std::nullopt;
    // An imaginary number is kept as a Literal without a value, so the strict reader answers
    // "unsupported syntax" and not "cannot parse".
    node.kind = SyntaxKind::Literal;
    return node;
  }

  auto stripped = strip_digit_underscores(text);
  if (!stripped || stripped->empty()) return std::nullopt;
  const std::string& s = *stripped;
  bool all_digits = true;
  for (char ch : s) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(ch));
  if (all_digits) {
    // Python refuses leading zeros on a non-zero decimal integer (01), not on 00.
    if (s.size() >= 2 && s[0] == '0' && s.find_first_not_of('0') != std::string::npos) return std::nullopt;
    node.kind = SyntaxKind::Int;
    node.int_value = *BigInt::from_decimal(s);
    return node;
  }

  size_t e = s.find('e');
  // Without an exponent e is npos, and substr then takes the whole text as mantissa.
  std::string_view mantissa = std::string_view(s).substr(0, e);
  if (e != std::string::npos) {
    std::string_view exponent = std::string_view(s).substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (exponent.empty()) return std::nullopt;
    for (char ch : exponent)
      if (!is_ascii_digit(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  size_t points = 0;
  for (char ch : mantissa) {
    if (ch == '.') {
      ++points;
    } else if (!is_ascii_digit(static_cast<unsigned char>(ch))) {
      return std::nullopt;
    }
  }
  if (points > 1 || mantissa.empty() || mantissa == ".") return std::nullopt;
  if (points == 0 && e == std::string::npos) return std::nullopt;
  auto value = parse_decimal_double(s);
  if (!value) return std::nullopt;
  node.kind = SyntaxKind::Float;
  node.float_value = *value;
  // The spelling is kept beside the double, lowercased and without underscores, so that
  // sym_number_literal can build the exact fraction from the digits typed.
  node.name = s;
  return node;
}

}  // namespace vq
