// The assignment-list and formula readers.
#include "figures/logic.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"

namespace vq {

namespace {

// Two independent readers that each walk a short text once and turn it into names with byte spans,
// or into nothing. The length is checked first, and any character or word outside the small
// vocabulary ends the read, so no partial result gets out. One reader records the span of each
// value word; the other records each variable where it stands and derives the distinct names from
// those at the end.
bool name_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool name_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }
// Vertical tab is not among them.
bool list_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<std::vector<AssignmentEntry>> read_assignment_list(std::string_view text) {
  if (text.empty() || text.size() > kMaxLogicTextBytes) return std::nullopt;
  std::vector<AssignmentEntry> entries;
  size_t pos = 0;
  const size_t n = text.size();
  while (true) {
    while (pos < n && (list_space(text[pos]) || text[pos] == ',' || text[pos] == ';')) ++pos;
    // Separators are skipped before this test, so trailing commas are accepted, while a text of
    // separators alone has no entries and is refused.
    if (pos == n) {
      if (entries.empty()) return std::nullopt;
      return entries;
    }
    if (!name_start(text[pos])) return std::nullopt;
    const size_t name_begin = pos;
    while (pos < n && name_char(text[pos])) ++pos;
    std::string name(text.substr(name_begin, pos - name_begin));
    while (pos < n && list_space(text[pos])) ++pos;
    if (pos == n || (text[pos] != '=' && text[pos] != ':')) return std::nullopt;
    ++pos;
    while (pos < n && list_space(text[pos])) ++pos;
    const size_t value_begin = pos;
    while (pos < n && (is_ascii_letter(text[pos]) || is_ascii_digit(text[pos]))) ++pos;
    // The value is the whole run of letters and digits, so "A=10" yields the word "10" and is
    // refused rather than read as 1.
    if (pos == value_begin) return std::nullopt;
    const std::string word = ascii_lower(text.substr(value_begin, pos - value_begin));
    if (word != "true" && word != "false" && word != "1" && word != "0" && word != "t" && word != "f")
      return std::nullopt;
    // Names are compared with their case, so "a=1, A=0" gives two entries and "A=1, A=0" gives
    // none.
    for (const AssignmentEntry& e : entries)
      if (e.name == name) return std::nullopt;
    if (entries.size() >= kMaxLogicVariables) return std::nullopt;
    entries.push_back(AssignmentEntry{std::move(name), value_begin, pos});
  }
}

std::optional<LogicFormula> read_logic_formula(std::string_view text) {
  if (text.empty() || text.size() > kMaxLogicTextBytes) return std::nullopt;
  LogicFormula formula;
  size_t operators = 0;
  size_t pos = 0;
  const size_t n = text.size();
  auto starts_with = [&](std::string_view s) { return text.substr(pos, s.size()) == s; };
  while (pos < n) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) return std::nullopt;
    const char32_t cp = s->cp;
    if (uchar_is_white_space(cp) || cp == '(' || cp == ')') {
      pos += s->len;
      continue;
    }
    switch (cp) {
      case '!': case '&': case '^': case '|': case '~':
      case 0x00AC: case 0x2192: case 0x2194: case 0x21D2: case 0x21D4: case 0x2227: case 0x2228: case 0x2295:
        ++operators;
        pos += s->len;
        continue;
      default: break;
    }
    // Either character counts only as the first half of an arrow; a lone "-" or "=" ends the read.
    if (cp == '-' || cp == '=') {
      if (pos + 1 < n && text[pos + 1] == '>') {
        ++operators;
        pos += 2;
        continue;
      }
      return std::nullopt;
    }
    if (cp == '<') {
      if (starts_with("<->") || starts_with("<=>")) {
        ++operators;
        pos += 3;
        continue;
      }
      return std::nullopt;
    }
    if (cp == '0' || cp == '1') {
      // A constant has to stand alone: "1)" passes, while "10", "0.5" and "1a" are refused.
      const bool bounded = pos + 1 >= n || !(text[pos + 1] == '.' || is_ascii_letter(text[pos + 1]) || is_ascii_digit(text[pos + 1]));
      if (!bounded) return std::nullopt;
      ++pos;
      continue;
    }
    // The range test must come first, since the cast would otherwise fold a wider code point such
    // as U+0161 onto the letter "a".
    if (cp < 0x80 && name_start(static_cast<char>(cp))) {
      const size_t begin = pos;
      while (pos < n && name_char(text[pos])) ++pos;
      const std::string_view word = text.substr(begin, pos - begin);
      const std::string lower = ascii_lower(word);
      static constexpr std::string_view kOperatorWords[] = {"and", "or",  "not",  "xor",    "iff",
                                                            "nor", "nand", "xnor", "implies"};
      // Operator words match in any case, yet a variable keeps its spelling, so "P" and "p" are
      // two variables.
      if (std::find(std::begin(kOperatorWords), std::end(kOperatorWords), lower) != std::end(kOperatorWords)) {
        ++operators;
      } else if (lower != "true" && lower != "false") {
        formula.occurrences.push_back(VariableOccurrence{begin, pos, std::string(word)});
      }
      continue;
    }
    return std::nullopt;
  }
  for (const VariableOccurrence& o : formula.occurrences) formula.variables.push_back(o.name);
  // Sorting must come before unique, which drops only neighbouring repeats: "q and p or q" has
  // three occurrences and the variables p, q.
  std::sort(formula.variables.begin(), formula.variables.end());
  formula.variables.erase(std::unique(formula.variables.begin(), formula.variables.end()), formula.variables.end());
  // The limit is on distinct names, not occurrences. "p" fails for want of an operator, "true and
  // false" for want of a variable.
  if (operators == 0 || formula.variables.empty() || formula.variables.size() > kMaxLogicVariables)
    return std::nullopt;
  return formula;
}

}  // namespace vq
