// Reading answers and building the inputs of samples.
#include "figures/answer.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/num.h"
#include "base/numtext.h"
#include "base/saturate.h"
#include "base/told_apart.h"
#include "base/unicode.h"
#include "engine/pack.h"
#include "figures/context.h"
#include "figures/records.h"
#include "py/text.h"

namespace vq {

namespace {

// Counted in characters with utf8_count, not in bytes. Three places share it: the upper bound of
// short_text_value, the point where output_category_full_text starts to take longer texts, and the
// length category_legend_name shortens to.
constexpr size_t kCategoryChars = 48;
// An output's label beside an axis or in a caption.
constexpr size_t kRefLabelChars = 48;
// Inclusive: a text of exactly 400 characters still counts as a category in
// output_category_full_text.
constexpr size_t kLongCategoryChars = 400;
// A longer list gets no summary line at all, although a summary writes four entries at most.
constexpr size_t kSummaryListMax = 400;
// Bounds rows and columns alike in numeric_matrix, inclusive.
constexpr size_t kMatrixSide = 40;

// Returns a pointer into the vector, valid only while the vector is unchanged. The first match
// wins when names repeat.
const AnswerOutput* find_output(const std::vector<AnswerOutput>& outputs, std::string_view name) {
  for (const AnswerOutput& o : outputs)
    if (o.name == name) return &o;
  return nullptr;
}

bool shows_unit(const std::string& unit) { return !unit.empty() && unit != "1"; }

// Greek letters written out name quantities, as single letters do.
constexpr std::string_view kGreekNames[] = {"alpha", "beta",    "gamma", "delta", "epsilon", "zeta",
                                            "eta",   "theta",   "iota",  "kappa", "lambda",  "mu",
                                            "nu",    "xi",      "omicron", "pi",  "rho",     "sigma",
                                            "tau",   "upsilon", "phi",   "chi",   "psi",     "omega"};

// Whether the text starts with an ordinary lower-case word: each of its
// hyphen-joined parts two or more lower-case letters, ended by white space,
// a comma, a colon, a possessive "'s" or the text's end; not a Greek
// letter's name.
bool starts_with_ordinary_word(std::string_view text) {
  // pos is a byte offset, while part counts the letters of the current hyphen part and starts
  // again after each hyphen. word gathers everything read, hyphens included, for the Greek check
  // at the end.
  size_t pos = 0, part = 0;
  std::string word;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) return false;
    // Leaving the loop here goes on to the final checks, whereas any other foreign character
    // refuses the text at once: "speed, mean" stops with the word "speed", but "u(x, y)" fails at
    // its bracket.
    if (uchar_is_white_space(s->cp) || s->cp == ',' || s->cp == ':') break;
    // A possessive ("body's") ends an ordinary word; a prime ("x'") does not.
    if (s->cp == '\'' && part >= 2 && text.substr(pos + 1, 1) == "s" &&
        (pos + 2 == text.size() || text[pos + 2] == ' '))
      break;
    if (s->cp == '-') {
      // "t-coordinate" is refused here, since the part before the hyphen has one letter.
      if (part < 2) return false;
      part = 0;
    } else if (uchar_is_lowercase(s->cp) && uchar_is_alphabetic(s->cp)) {
      ++part;
    } else {
      return false;
    }
    word += text.substr(pos, s->len);
    pos += s->len;
  }
  // Covers what ended the loop too early: an empty text, a single letter as in "x at rest", and a
  // word ending in a hyphen, where part was just reset.
  if (part < 2) return false;
  // The whole word is compared, so "mu" alone is refused while a hyphenated word that merely
  // contains a Greek name passes.
  return std::find(std::begin(kGreekNames), std::end(kGreekNames), word) == std::end(kGreekNames);
}

std::string unit_suffix(const std::string& unit) { return shows_unit(unit) ? " " + unit : std::string(); }

// The numbers a compared pair's side stands for: an input's value, an
// output's value or entries, or the number written; none for anything else.
std::vector<double> compared_side_numbers(const JsonValue& side, const Outcome& answer) {
  std::vector<double> numbers;
  if (std::optional<double> x = json_finite_number(side)) {
    numbers.push_back(*x);
    return numbers;
  }
  if (!side.is_string()) return numbers;
  const std::string_view text = side.as_string();
  // Six characters is the length of "{in:x}", the shortest input reference with a name. The
  // closing brace is cut next, so for "{in:x}" the inner text is "{in:x" and the name starts at
  // offset 4.
  if (text.size() < 6 || text.back() != '}') return numbers;
  const std::string_view inner = text.substr(0, text.size() - 1);
  if (inner.starts_with("{in:")) {
    for (const auto& [name, value] : answer.si)
      if (name == inner.substr(4) && std::isfinite(value)) numbers.push_back(value);
  } else if (inner.starts_with("{out:")) {
    for (const AnswerValue& item : answer.values) {
      // Values are matched by name without stopping at the first, so repeated names all
      // contribute. In a list, entries that are not finite numbers are skipped one by one rather
      // than spoiling the rest.
      if (item.name != inner.substr(5)) continue;
      if (std::optional<double> x = json_finite_number(item.value)) numbers.push_back(*x);
      if (item.value.is_array())
        for (const JsonValue& entry : item.value.items())
          if (std::optional<double> x = json_finite_number(entry)) numbers.push_back(*x);
    }
  }
  return numbers;
}

// Each output's compared numbers, from the pairs the capability compares.
void add_compared(const JsonValue& pairs, const Outcome& answer, std::vector<AnswerOutput>& outputs) {
  if (!pairs.is_array()) return;
  for (const JsonValue& pair : pairs.items()) {
    if (!pair.is_array() || pair.items().size() != 2) continue;
    // Both sides are tried as the output's own side, so a pair of two outputs gives each one the
    // other's numbers.
    for (size_t side = 0; side < 2; ++side) {
      const JsonValue& own = pair.items()[side];
      if (!own.is_string() || !own.as_string().starts_with("{out:")) continue;
      // Drops the five characters of "{out:" and the closing brace: "{out:zeta}" has 10
      // characters, so 4 are taken from offset 5, giving "zeta".
      const std::string name = own.as_string().substr(5, own.as_string().size() - 6);
      const std::vector<double> others = compared_side_numbers(pair.items()[1 - side], answer);
      // Appends rather than replaces, so an output named in several pairs collects the numbers of
      // them all.
      for (AnswerOutput& o : outputs)
        if (o.name == name) o.compared.insert(o.compared.end(), others.begin(), others.end());
    }
  }
}

}  // namespace

std::vector<AnswerOutput> answer_outputs(const Engine& engine, std::string_view key, const Outcome& answer) {
  std::vector<AnswerOutput> out;
  // Procedures are looked up first and give one output per answer value. Any other key falls
  // through to the single solved value below.
  if (const ProcedureSpec* procedure = find_capability(engine.pack.procedures, key)) {
    out.reserve(answer.values.size());
    for (const AnswerValue& item : answer.values) {
      // Stays empty when no declared output has this symbol; label readers such as output_label
      // then fall back to the name.
      std::string label;
      for (const ProcedureOutput& declared : procedure->outputs) {
        if (declared.symbol == item.name) {
          label = declared.meaning;
          break;
        }
      }
      out.push_back(AnswerOutput{item.name, item.unit, std::move(label), item.value, {}});
    }
    // Must run once out is complete, because it finds the outputs to fill by name.
    add_compared(procedure->compared, answer, out);
    return out;
  }
  if (!answer.value) return out;
  AnswerOutput only;
  only.name = answer.target.value_or(std::string());
  only.unit = answer.unit.value_or(std::string());
  // Only the label depends on the relation: when the key or the symbol is not found, the value is
  // still returned, with an empty label.
  if (const RelationSpec* relation = find_capability(engine.pack.relations, key)) {
    for (const RelationSymbol& symbol : relation->symbols) {
      if (symbol.name == only.name) {
        only.label = symbol.desc;
        break;
      }
    }
  }
  only.value = json_number_from_double(*answer.value);
  out.push_back(std::move(only));
  return out;
}

std::optional<std::vector<double>> json_numbers(const JsonArray& items) {
  std::vector<double> out;
  out.reserve(items.size());
  for (const JsonValue& item : items) {
    std::optional<double> x = json_finite_number(item);
    // One unfit element rejects the whole list, so a caller never gets a list whose positions have
    // shifted.
    if (!x) return std::nullopt;
    out.push_back(*x);
  }
  return out;
}

std::optional<std::string> short_text_value(const JsonValue& value) {
  if (value.is_bool()) return std::string(value.as_bool() ? "yes" : "no");
  if (value.is_string()) {
    // The lower bound makes an empty text read as no category.
    const size_t n = utf8_count(value.as_string());
    if (n >= 1 && n <= kCategoryChars) return value.as_string();
  }
  return std::nullopt;
}

std::string output_number_text(const AnswerOutput& output, double x) {
  // The 4 passed here and the 4 tested on the next line must stay equal: that result means the
  // usual precision is enough, and sig_text then writes the number.
  const int digits = digits_telling_apart(x, output.compared, 4);
  return digits == 4 ? sig_text(x) : shown_number_text(shown_double(x), digits);
}

std::optional<std::string> output_summary(const AnswerOutput& output) {
  if (std::optional<double> x = json_finite_number(output.value))
    return fmt::format("{} = {}{}", output.name, output_number_text(output, *x), unit_suffix(output.unit));
  // complex_from_json also accepts plain numbers, but finite ones have returned above, so this
  // branch serves objects with "re" and "im". Unlike numbers and lists, a complex value is written
  // without its unit.
  if (std::optional<std::pair<double, double>> z = complex_from_json(output.value); z && output.value.is_object())
    return fmt::format("{} = {}", output.name, complex_text(z->first, z->second));
  if (output.value.is_array()) {
    const JsonArray& items = output.value.items();
    // An empty or overlong list, or one with an entry that is not a finite number, falls through
    // to short_text_value, which gives none for a list.
    if (!items.empty() && items.size() <= kSummaryListMax) {
      if (std::optional<std::vector<double>> xs = json_numbers(items)) {
        std::string shown;
        // Writes at most four entries; the dots appear from the fifth on. Five entries 1 to 5 give
        // "[1, 2, 3, 4, ...]", while exactly four show no dots.
        for (size_t i = 0; i < xs->size() && i < 4; ++i) shown += (i ? ", " : "") + output_number_text(output, (*xs)[i]);
        return fmt::format("{} = [{}{}]{}", output.name, shown, xs->size() >= 5 ? ", ..." : "",
                           unit_suffix(output.unit));
      }
    }
  }
  if (std::optional<std::string> text = short_text_value(output.value))
    return fmt::format("{} = {}", output.name, *text);
  return std::nullopt;
}

std::optional<double> output_ref_value(const std::vector<AnswerOutput>& outputs, const OutputRef& ref) {
  const AnswerOutput* output = find_output(outputs, ref.name);
  if (output == nullptr) return std::nullopt;
  if (!ref.index) return json_finite_number(output->value);
  // The index counts from 0, so index 2 on a list of two entries is already out of range and gives
  // none.
  if (!output->value.is_array() || output->value.items().size() <= *ref.index) return std::nullopt;
  return json_finite_number(output->value.items()[*ref.index]);
}

std::string output_ref_label(const std::vector<AnswerOutput>& outputs, const OutputRef& ref) {
  const AnswerOutput* output = find_output(outputs, ref.name);
  // Refers to a string owned by outputs or by ref, without a copy.
  const std::string& base = (output != nullptr && !output->label.empty()) ? output->label : ref.name;
  // Shortening comes before the entry number and unit are added, so these are never cut off, and
  // the full label can be longer than 48 characters.
  std::string label = shorten_text(capitalize_first(base), kRefLabelChars);
  if (ref.index) label += fmt::format(", entry {}", *ref.index + 1);
  if (output != nullptr && shows_unit(output->unit)) label += fmt::format(" ({})", output->unit);
  return label;
}

std::string output_ref_short_name(const OutputRef& ref) {
  // The index counts from 0 but is shown from 1: index 0 of "v" gives "v[1]".
  return ref.index ? fmt::format("{}[{}]", ref.name, *ref.index + 1) : ref.name;
}

std::vector<std::string> value_lines(const std::vector<std::pair<std::string, std::optional<double>>>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& [label, value] : entries)
    out.push_back(fmt::format("{}: {}", label, value ? sig_text(*value) : std::string("no answer")));
  return out;
}

std::string output_label(const std::vector<AnswerOutput>& outputs, std::string_view name) {
  const AnswerOutput* output = find_output(outputs, name);
  if (output == nullptr) return std::string(name);
  return output->label.empty() ? output->name : output->label;
}

std::optional<std::string> output_category_text(const std::vector<AnswerOutput>& outputs,
                                                const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const AnswerOutput* output = find_output(outputs, *name);
  return output != nullptr ? short_text_value(output->value) : std::nullopt;
}

std::optional<std::string> output_category_full_text(const std::vector<AnswerOutput>& outputs,
                                                     const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const AnswerOutput* output = find_output(outputs, *name);
  if (output == nullptr) return std::nullopt;
  if (std::optional<std::string> text = short_text_value(output->value)) return text;
  if (!output->value.is_string()) return std::nullopt;
  const std::string& text = output->value.as_string();
  const size_t n = utf8_count(text);
  // Texts of 1 to 48 characters have returned above, so the lower bound here keeps out the empty
  // text.
  if (n > kCategoryChars && n <= kLongCategoryChars && utf8_valid(text)) return text;
  return std::nullopt;
}

std::string category_legend_name(std::string_view text) {
  if (utf8_count(text) <= kCategoryChars) return std::string(text);
  const std::string before = strip_parenthetical(text);
  // strip_parenthetical returns its input unchanged when there is nothing to strip, so the size
  // comparison tells whether an aside was removed. The empty check covers a text that is all
  // aside, such as " (x)".
  if (before.size() < text.size() && !before.empty() && utf8_count(before) <= kCategoryChars) return before;
  return shorten_text(text, kCategoryChars);
}

std::string computed_title(std::string_view label) {
  // The limit of 70 holds for the label alone; the words added below come on top.
  const std::string shortened = title_words(label, 70);
  // Avoids "The computed the ...": "the speed at x" becomes "The speed at x, as computed", while
  // "Speed at x" becomes "The computed speed at x". The size test must come first, since four
  // bytes are then read by index.
  const bool leading_the = shortened.size() >= 4 && (shortened[0] == 't' || shortened[0] == 'T') &&
                           (shortened[1] == 'h' || shortened[1] == 'H') &&
                           (shortened[2] == 'e' || shortened[2] == 'E') && shortened[3] == ' ';
  if (leading_the) return capitalize_first(shortened) + ", as computed";
  return "The computed " + decapitalize_first_word(shortened);
}

std::string capitalize_first(std::string_view text) {
  return starts_with_ordinary_word(text) ? upper_first(text) : std::string(text);
}

std::string upper_first(std::string_view text) {
  std::optional<Utf8Scalar> first = utf8_decode(text, 0);
  // When no first character can be decoded, the text comes back as it was.
  if (!first) return std::string(text);
  return uchar_upper_full(first->cp) + std::string(text.substr(first->len));
}

std::string decapitalize_first_word(std::string_view text) {
  std::optional<Utf8Scalar> first = utf8_decode(text, 0);
  if (!first || uchar_is_white_space(first->cp) || !uchar_is_uppercase(first->cp)) return std::string(text);
  size_t pos = first->len;
  size_t chars = 1;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) return std::string(text);
    if (uchar_is_white_space(s->cp)) break;
    // Stricter than starts_with_ordinary_word: a comma, colon or hyphen inside the first word also
    // keeps the text unchanged, so "X-ray" and "Speed, mean" stay capitalised.
    if (!uchar_is_lowercase(s->cp)) return std::string(text);
    ++chars;
    pos += s->len;
  }
  // A lone capital such as the "T" of "T at x" keeps its case, as it may be a symbol.
  if (chars < 2) return std::string(text);
  return utf8_lower(text.substr(0, first->len)) + std::string(text.substr(first->len));
}

std::string strip_parenthetical(std::string_view text) {
  if (text.empty() || text.back() != ')') return std::string(text);
  // Only the last aside goes: "Speed (mean) (m/s)" gives "Speed (mean)".
  const size_t open = text.rfind(" (");
  if (open == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, open));
}

std::string title_words(std::string_view text, size_t n) {
  if (utf8_count(text) <= n) return std::string(text);
  // The longest head that ends before a blank and leaves room for "...".
  size_t cut = std::string_view::npos;
  for (size_t i = text.find(' '); i != std::string_view::npos; i = text.find(' ', i + 1)) {
    // Stops at the first blank too far along, since later heads are only longer. With n = 10,
    // "mean speed of the body" has blanks at 4 and 10: 4 + 3 fits, 10 + 3 does not, so the head is
    // "mean" and the result "mean...".
    if (utf8_count(text.substr(0, i)) + 3 > n) break;
    cut = i;
  }
  // Reached when the first word alone is too long, or there is no blank.
  if (cut == std::string_view::npos) return shorten_text(text, n);
  std::string head(text.substr(0, cut));
  // An aside the cut would leave open goes whole: what it adds is not
  // needed to read the title, and a half of it misleads.
  size_t depth = 0, aside = 0;
  // aside keeps the position of the outermost bracket still open, and depth counts round and
  // square ones together. A closing bracket with no opener is ignored, which also keeps the
  // unsigned depth from wrapping below zero.
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '(' || head[i] == '[') {
      if (depth++ == 0) aside = i;
    } else if ((head[i] == ')' || head[i] == ']') && depth > 0) {
      --depth;
    }
  }
  const bool aside_dropped = depth > 0;
  if (aside_dropped) head.resize(aside);
  // Nor does it end on a separator or a word that leaves it hanging.
  static constexpr std::string_view kHanging[] = {"of",   "the", "a",  "an", "and", "or", "in", "to", "for",
                                                  "with", "at",  "by", "on", "as",  "=",  "-",  "+"};
  // Repeats because dropping one word can expose another: "speed of the" loses "the", then "of",
  // and ends as "speed". The last remaining word is kept whatever it is, so this loop cannot empty
  // a head that has a word in it.
  for (;;) {
    while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == ';' || head.back() == ':'))
      head.pop_back();
    const size_t blank = head.rfind(' ');
    if (blank == std::string::npos) break;
    const std::string_view last = std::string_view(head).substr(blank + 1);
    if (std::find(std::begin(kHanging), std::end(kHanging), last) == std::end(kHanging)) break;
    head.resize(blank);
  }
  // Happens when the dropped aside began at the start of the text.
  if (head.empty()) return shorten_text(text, n);
  return aside_dropped ? head : head + "...";
}

std::string output_ref_title(const std::vector<AnswerOutput>& outputs, const OutputRef& ref, size_t n) {
  // output_ref_label puts the unit last in brackets, so stripping the closing parenthetical
  // removes it.
  const std::string label = strip_parenthetical(output_ref_label(outputs, ref));
  const AnswerOutput* output = find_output(outputs, ref.name);
  const std::string base =
      capitalize_first((output != nullptr && !output->label.empty()) ? output->label : ref.name);
  // The first test asks whether output_ref_label had to shorten the label: beyond 48 characters
  // its text is already cut, so the title is built again from the full label below.
  if (utf8_count(base) <= kRefLabelChars && utf8_count(label) <= n) return label;
  const std::string entry = ref.index ? fmt::format(", entry {}", *ref.index + 1) : std::string();
  // The entry text is kept whole and the label gets what is left: with n = 40, ", entry 2" takes 9
  // and leaves 31. The comparison comes first because the unsigned subtraction would wrap for a
  // small n.
  const size_t room = n > utf8_count(entry) + 3 ? n - utf8_count(entry) : 3;
  return title_words(strip_parenthetical(base), room) + entry;
}

std::optional<std::pair<double, double>> complex_from_json(const JsonValue& value) {
  if (value.is_number()) {
    std::optional<double> x = json_finite_number(value);
    if (!x) return std::nullopt;
    return std::pair<double, double>{*x, 0.0};
  }
  if (!value.is_object()) return std::nullopt;
  const JsonValue* re = value.find("re");
  const JsonValue* im = value.find("im");
  // Both parts are required; other members of the object are ignored.
  if (re == nullptr || im == nullptr) return std::nullopt;
  std::optional<double> a = json_finite_number(*re);
  std::optional<double> b = json_finite_number(*im);
  if (!a || !b) return std::nullopt;
  return std::pair<double, double>{*a, *b};
}

std::string complex_text(double re, double im) {
  if (im == 0) return sig_text(re);
  // The sign is written as the operator and the size without it, so (1, -2) reads "1 - 2i" and not
  // "1 + -2i".
  return fmt::format("{} {} {}i", sig_text(re), im < 0 ? "-" : "+", sig_text(std::fabs(im)));
}

std::optional<std::vector<std::vector<double>>> numeric_matrix(const JsonValue& value) {
  if (!value.is_array()) return std::nullopt;
  const JsonArray& rows = value.items();
  if (rows.empty() || rows.size() > kMatrixSide) return std::nullopt;
  std::vector<std::vector<double>> out;
  out.reserve(rows.size());
  for (const JsonValue& row : rows) {
    if (!row.is_array()) return std::nullopt;
    const size_t n = row.items().size();
    // The first accepted row sets the width, and every later row must match it.
    if (n == 0 || n > kMatrixSide || (!out.empty() && n != out.front().size())) return std::nullopt;
    std::optional<std::vector<double>> xs = json_numbers(row.items());
    if (!xs) return std::nullopt;
    out.push_back(std::move(*xs));
  }
  return out;
}

std::optional<std::pair<double, std::string>> split_number_unit(std::string_view given) {
  std::string text(trim_unicode_space(given));
  // Turns each three-byte Unicode minus sign into an ASCII "-" before the byte-wise scan. This
  // covers the whole text, so a minus in the exponent of a unit is changed too.
  for (size_t at = text.find("\xE2\x88\x92"); at != std::string::npos; at = text.find("\xE2\x88\x92", at + 1))
    text.replace(at, 3, "-");
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  bool digit = false;
  while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) {
    digit |= text[pos] != '.';
    ++pos;
  }
  // A sign or a point alone is not a number.
  if (!digit) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // The exponent is taken only when a digit follows. In "3e2 m" pos moves past "e2", while in
    // "3eV" it stays before the "e" and the unit is "eV".
    if (e < text.size() && text[e] >= '0' && text[e] <= '9') {
      while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
      pos = e;
    }
  }
  std::string_view number(text.data(), pos);
  // The reader takes no "+"; the sign is the number's own.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  std::optional<double> x = parse_decimal_double(number);
  // A number too large for a double is refused here if it was read as infinite.
  if (!x || !std::isfinite(*x)) return std::nullopt;
  std::string unit(trim_unicode_space(std::string_view(text).substr(pos)));
  // An operator or opening bracket after the number marks an expression: "2*x" and "3 - y" give
  // none. A bare number passes with an empty unit.
  if (!unit.empty() && std::string_view("(*+-/^").find(unit[0]) != std::string_view::npos) return std::nullopt;
  return std::pair<double, std::string>{*x, std::move(unit)};
}

GivenInputs inputs_with_text(const GivenInputs& inputs, std::string_view name, std::string_view text) {
  // Works on a copy, so the caller's inputs stay as they were and can serve for the next sample.
  GivenInputs out = inputs;
  // Every input with the name is replaced, duplicates included. The text alternative is chosen by
  // its position, index 0, so this line depends on the order of InputValue's alternatives.
  for (auto& [n, value] : out)
    if (n == name) value = InputValue(std::in_place_index<0>, std::string(text));
  return out;
}

std::string rounded_integer_text(double x) {
  // Rounding comes first, so the truncation only converts: 2.5 gives 3 and -2.5 gives -3. The
  // saturating conversion matters because a plain cast of a double outside the 64-bit range is
  // undefined.
  return i64_to_string(saturating_trunc_i64(std::round(x)));
}

}  // namespace vq
