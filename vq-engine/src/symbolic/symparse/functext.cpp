// The reader of function text for the subject helpers: the school-notation
// rewriting, then the strict reader, with sinh, cosh and tanh (which the
// strict reader does not know) read one call at a time and put back in
// through placeholder names.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/num.h"
#include "py/text.h"
#include "py/pyre.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/symread.h"
#include "base/unicode.h"

namespace vq {

namespace {

// The strict reader's own length bound, applied to the text as typed before
// any rewriting, so that the passes below never run over an unbounded text.
constexpr size_t kMaxTextChars = 400;

// The rewriting lengthens a text and adds to its weight (e becomes exp(1), 2s
// becomes 2*s, st becomes s*t, s² becomes s**2), so the strict reader's own
// bounds, which are set for text as typed, would refuse texts that are well
// within the length above: a rational function of 124 characters was "too
// complex". One typed character becomes at most 7 characters of the
// rewritten text (a "*" and exp(1) for an e after a digit) and brings at most
// 4 of weight (a letter split off a run of allowed names: the name and the
// product before it), so these bounds take every text of the length above
// and still bound the work by it. Exponents go up to 64, as in typed
// expressions: the helpers state their own degree limits (denominators of
// degree 10, powers of t up to 12), which a power such as s^10 must reach to
// be judged by them; powers of exact numbers keep their own bit limit.
constexpr ReaderBounds kRewrittenBounds{8 * kMaxTextChars, 4 * kMaxTextChars, 64};


struct Replacement {
  std::string_view from;
  std::string_view to;
};
// Applied one after the other, so "^" is gone before any "**" is written.
// Every U+03C0 is gone afterwards, which the placeholder names rely on.
constexpr Replacement kCharacterReplacements[] = {
    {"^", "**"},       {"\u2212", "-"},   {"\u00b7", "*"}, {"\u00d7", "*"}, {"\u03c0", "pi"},
    {"\u00b2", "**2"}, {"\u00b3", "**3"}, {"[", "("},      {"]", ")"},
};

// Placeholders must be names that no typed text can produce, or a typed H0
// would silently become the first hyperbolic call. Each begins with U+03C0:
// the strict reader takes it as a letter, and the rewriting above has turned
// every one the user typed into "pi".
constexpr std::string_view kPlaceholderPrefix = "\u03c0H";

constexpr std::string_view kFixedWords[] = {"sin",  "cos",  "tan",  "exp",  "log",  "sqrt",
                                            "asin", "acos", "atan", "sinh", "cosh", "tanh"};

bool is_allowed(std::string_view word, std::span<const std::string> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

// e is always Euler's number here, and a word splits only into allowed names.
std::string scan_names(const std::string& text, std::span<const std::string> names) {
  // A run right after a letter, digit, "_" or "." is no word: the e of 1e5 and 2.5e3 stays in its number.
  return rewrite_words(text, "(?<![\\w.])[A-Za-z_]+", [&](std::string_view word, bool before_call) {
    const std::string_view suffix = before_call ? "*" : "";
    if (word == "e") return std::string("exp(1)");
    if (word == "pi" || std::find(std::begin(kFixedWords), std::end(kFixedWords), word) != std::end(kFixedWords))
      return std::string(word);
    if (is_allowed(word, names)) return std::string(word) + std::string(suffix);
    if (std::all_of(word.begin(), word.end(), [&](char c) { return is_allowed(std::string_view(&c, 1), names); }))
      return letter_product(word) + std::string(suffix);
    return std::string(word);
  });
}

bool is_word_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }
// The blanks that the rewriting's patterns take for \s.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A blank between an allowed name and a letter or "(" is a product, as it
// is after a digit or a ")": t e^(2t) reads as t^2 e^(3t) does. A function
// word is never such a name, so sin (t) stays a call.
std::string join_spaced_names(const std::string& text, std::span<const std::string> names) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool starts_word = (is_ascii_letter(text[i]) || text[i] == '_') &&
                             (i == 0 || !(is_word_char(text[i - 1]) || text[i - 1] == '.'));
    if (!starts_word) {
      out.push_back(text[i++]);
      continue;
    }
    size_t end = i;
    while (end < text.size() && (is_ascii_letter(text[end]) || text[end] == '_')) ++end;
    out.append(text, i, end - i);
    size_t next = end;
    while (next < text.size() && is_blank(text[next])) ++next;
    if (next > end && next < text.size() && (is_ascii_letter(text[next]) || text[next] == '(') &&
        is_allowed(std::string_view(text).substr(i, end - i), names)) {
      out.push_back('*');
      i = next;
    } else {
      i = end;
    }
  }
  return out;
}

struct Hyperbolic {
  std::string_view name;
  SymFunc func;
};
constexpr Hyperbolic kHyperbolic[] = {{"sinh", SymFunc::Sinh}, {"cosh", SymFunc::Cosh}, {"tanh", SymFunc::Tanh}};

bool has_hyperbolic(std::string_view text) {
  for (const auto& h : kHyperbolic)
    if (text.find(h.name) != std::string_view::npos) return true;
  return false;
}

SymTextResult strict(std::string_view given, std::string_view text, std::span<const std::string> names) {
  auto r = parse_expression_text(text, names, kRewrittenBounds);
  if (!r.ok()) return reader_failure(cannot_read_message(given, r.error()));
  return std::move(r).value();
}

// Each hyperbolic call is read on its own and stands in the text as a
// placeholder name; the placeholders are then replaced by the calls.
SymTextResult read_with_hyperbolic(std::string_view given, std::string text, std::span<const std::string> names) {
  for (const auto& h : kHyperbolic) {
    if (text.find(h.name) == std::string::npos) continue;
    text = re_replace_fixed("\\b" + std::string(h.name) + "\\(", "_" + std::string(h.name) + "(", text);
  }
  Rc<CompiledPattern> call = re_compile_fixed("_(sinh|cosh|tanh)\\(");
  std::string output;
  SymBindings placeholders;
  std::vector<std::string> all_names(names.begin(), names.end());
  size_t pos = 0;
  while (true) {
    // The pattern looks at nothing before its match, so searching the rest of the text is the same search.
    auto found = re_match(*call, ReMode::Search, make_str(std::string_view(text).substr(pos)), 0);
    if (!found.ok() || found->is_none()) break;
    const MatchValue& m = value_match(*found);
    const size_t start = pos + m.spans[0].start;
    const size_t open = pos + m.spans[0].end - 1;
    const std::string_view word =
        std::string_view(text).substr(pos + m.spans[1].start, m.spans[1].end - m.spans[1].start);
    auto close = closing_parenthesis(text, open);
    if (!close) return reader_failure(cannot_read_message(given, "unbalanced parentheses"));
    // The argument is read over the allowed names only: a hyperbolic call inside another is refused.
    SymExpr arg = VQ_TRY(strict(given, std::string_view(text).substr(open + 1, *close - open - 1), names));
    SymFunc func = SymFunc::Sinh;
    for (const auto& h : kHyperbolic)
      if (h.name == word) func = h.func;
    std::string placeholder = std::string(kPlaceholderPrefix) + std::to_string(placeholders.size());
    placeholders.push_back({placeholder, sym_apply(func, std::move(arg))});
    all_names.push_back(placeholder);
    output.append(text, pos, start - pos);
    output += placeholder;
    pos = *close + 1;
  }
  output.append(text, pos);
  SymExpr e = VQ_TRY(strict(given, output, all_names));
  return sym_subs(e, placeholders);
}

}  // namespace

std::string cannot_read_message(std::string_view text, std::string_view inner) {
  return "cannot read the expression " + str_repr(text) + ": " + std::string(inner);
}

SymTextResult read_math_text(std::string_view text, std::span<const std::string> names) {
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return reader_failure("the expression is missing");
  if (utf8_count(text) > kMaxTextChars)
    return reader_failure(cannot_read_message(text, "expression missing or too long"));

  std::string rewritten(trimmed);
  for (const auto& r : kCharacterReplacements) rewritten = replace_every(rewritten, r.from, r.to);
  rewritten = re_replace_fixed("\\bln\\b", "log", rewritten);
  // The exponent letter of 1e5 or 2.5E-3 stays with its number.
  rewritten = re_replace_fixed("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])", "\\1*\\2", rewritten);
  rewritten = scan_names(rewritten, names);
  rewritten = join_spaced_names(rewritten, names);
  rewritten = re_replace_fixed("\\)\\s*([A-Za-z0-9(])", ")*\\1", rewritten);

  SymExpr e = VQ_TRY(has_hyperbolic(rewritten) ? read_with_hyperbolic(text, std::move(rewritten), names)
                                               : strict(text, rewritten, names));
  if (sym_has_zoo_or_nan(e)) return reader_failure("the expression is undefined");
  return e;
}

}  // namespace vq
