// Filling explanation templates from an answer, and the display text of answer values.
#include "engine/explain.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/bignum.h"
#include "base/num.h"
#include "base/numtext.h"
#include "base/told_apart.h"
#include "engine/typed_numbers.h"

namespace vq {

namespace {

bool is_placeholder_name(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name.front()) || name.front() == '_')) return false;
  for (char c : name)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  return true;
}

std::optional<std::string> significant6(double x) {
  PyResultOf<std::string> t = format_significant(x, 6);
  if (!t.ok()) return std::nullopt;
  return std::move(t).value();
}

std::optional<double> number_value(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  return parse_decimal_double(v.number_text());
}

// The entry named `name` among answer[section]; a section that is not an
// object counts as empty.
const JsonValue* entry(const JsonValue& answer, std::string_view section, std::string_view name) {
  const JsonValue* s = answer.find(section);
  if (s == nullptr || !s->is_object()) return nullptr;
  return s->find(name);
}

// The unit of an entry; "1" and the empty text mean a plain number.
std::optional<std::string> entry_unit(const JsonValue& e) {
  const JsonValue* unit = e.find("unit");
  if (unit == nullptr || unit->is_null()) return std::nullopt;
  std::string text;
  if (unit->is_string()) {
    text = unit->as_string();
  } else {
    JsonWriteResult w = json_write(*unit);
    if (!w.ok()) return std::nullopt;
    text = std::move(w.text);
  }
  if (text.empty() || text == "1") return std::nullopt;
  return text;
}

// How a number of an explanation is written. An input is echoed with every
// digit it was typed with, so that 1.999999 is not read as the 2 it lies
// next to. An output keeps 6 significant digits, except where those would
// round it onto a number of 4 digits or fewer, which is where a threshold
// such as 1, 2, 1.01 or 125 lies: ζ = 0.9999995 is not written as 1, while
// 1.97989898732 is still 1.9799; and 6 that would round a tie of its own
// digits keep all 7.
enum class Digits { Six, Typed, ApartFromRound };
constexpr size_t kRoundDigits = 4;

std::optional<std::string> number_text(const JsonValue& value, Digits style) {
  const std::string& text = value.number_text();
  if (text.find_first_of(".eE") == std::string::npos) return text == "-0" ? std::string("0") : text;
  std::optional<double> x = parse_decimal_double(text);
  if (!x) return std::nullopt;
  std::optional<std::string> six = significant6(*x);
  if (!six || style == Digits::Six || *x == 0) return six;
  // Every digit of the text, as Python's "g" format writes it with as many
  // significant digits as there are, 6 at least.
  const std::optional<ShownNumber> digits = shown_typed(text);
  if (!digits) return six;
  if (style == Digits::Typed) return shown_number_text(*digits, 6);
  // Seven digits that end in a 5 are a tie of six, which the exact value
  // they round may lie on either side of: all seven are written.
  if (digits->typed.digits.size() == 7 && digits->typed.digits.back() == '5') return shown_number_text(*digits, 6);
  const std::optional<ShownNumber> shown = shown_typed(*six);
  const std::optional<Rational> shown_value = typed_text_value(*six), value_itself = typed_text_value(text);
  if (!shown || !shown_value || !value_itself || *shown_value == *value_itself ||
      shown->typed.digits.size() > kRoundDigits)
    return six;
  return shown_number_text(*digits, 6);
}

std::optional<std::string> value_text(const JsonValue& value, Digits style);

// A list's items joined as a sentence joins words: "a", "a and b", "a, b and c".
std::string words_of(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The text of a value that a placeholder stands for. A list of one value is
// that value ("the one pole is 2"), and a list of words is written as words
// ("unstable and stable"); other lists keep their brackets, as vectors do.
std::optional<std::string> placeholder_text(const JsonValue& value, Digits style) {
  if (value.is_array() && !value.items().empty()) {
    const JsonArray& items = value.items();
    if (items.size() == 1 && !items[0].is_array()) return value_text(items[0], style);
    bool words = true;
    for (const JsonValue& item : items) words = words && item.is_string();
    if (words) {
      std::vector<std::string> texts;
      for (const JsonValue& item : items) texts.push_back(item.as_string());
      return words_of(texts);
    }
  }
  return value_text(value, style);
}

// The entry a placeholder names, and whether it is an input: "in" an
// input, "out" an output, "val" and "unit" an output, else an input.
const JsonValue* placeholder_entry(const Placeholder& p, const JsonValue& answer, bool& input) {
  input = p.prefix == "in";
  if (input) return entry(answer, "inputs", p.name);
  const JsonValue* e = entry(answer, "outputs", p.name);
  if (e == nullptr && p.prefix != "out") {
    e = entry(answer, "inputs", p.name);
    input = true;
  }
  return e;
}

// The numbers of compared pairs, and the digits each is written with: per
// entry's value, one count per item (one for a number).
struct ComparedDigits {
  std::vector<std::pair<const JsonValue*, std::vector<int>>> counts;

  const std::vector<int>* find(const JsonValue* value) const {
    for (const auto& [v, c] : counts)
      if (v == value) return &c;
    return nullptr;
  }
  void raise(const JsonValue* value, size_t items, size_t item, int n) {
    if (value == nullptr) return;
    for (auto& [v, c] : counts) {
      if (v == value) {
        c[item] = std::max(c[item], n);
        return;
      }
    }
    counts.emplace_back(value, std::vector<int>(items, 0));
    counts.back().second[item] = n;
  }
};

// An input's number as typed, an output's by the digits it was written with
// (its double's shortest, or those it carries where they say more: a
// damping ratio of 1.0000000000000000000125, which reads as 1.0). An
// output's digits are its exact value rounded, so that fewer of them are
// rounded from those digits, not from the double that stands for them.
std::optional<ShownNumber> shown_entry_number(const JsonValue& v, bool input) {
  if (!v.is_number()) return std::nullopt;
  if (input) return shown_typed(v.number_text());
  const std::optional<double> x = number_value(v);
  if (!x) return std::nullopt;
  if (std::optional<ShownNumber> exact = shown_exact(v.number_text())) return exact;
  return shown_double(*x);
}

// Whether an output written with n digits would round a tie of its own
// digits (992.704318985 at 11): they are its exact value rounded, which may
// lie on either side of that tie (992.704318985378 rounds up to
// 992.70431899), so that only the n + 1 they hold are surely right.
bool rounds_a_tie(const ShownNumber& x, int n) {
  return x.kind == ShownNumber::Kind::Exact && x.typed.digits.size() == static_cast<size_t>(n) + 1 &&
         x.typed.digits.back() == '5';
}

// The most digits a number of an explanation is written with.
constexpr int kMostDigits = 45;

// The count of digits, at least 6, that writes two numbers apart where they
// differ (digits_telling_apart), each rounded from its own digits where
// those are right: a count that would round a tie of an output's digits
// takes one more, and more again where that writes the two alike.
int pair_digits(const ShownNumber& a, const ShownNumber& b) {
  const ShownNumber two[] = {a, b};
  int n = digits_telling_apart(two, 6);
  if (a.kind == ShownNumber::Kind::Double || b.kind == ShownNumber::Kind::Double) return n;
  const bool equal = compare_digits(a.typed, b.typed) == 0;
  const auto alike_at = [&](int count) {
    return !equal && compare_digits(rounded_digits(a.typed, count), rounded_digits(b.typed, count)) == 0;
  };
  while (n < kMostDigits && (rounds_a_tie(a, n) || rounds_a_tie(b, n) || alike_at(n))) ++n;
  return n;
}

// One side of a compared pair: the value of the entry it names (null for a
// number written in words) and its numbers, item by item; nothing where the
// side is no number of this answer.
struct ComparedSide {
  const JsonValue* value = nullptr;
  std::vector<ShownNumber> numbers;
};

std::optional<Placeholder> whole_placeholder(std::string_view text);

std::optional<ComparedSide> compared_side(const JsonValue& side, const JsonValue& answer) {
  ComparedSide out;
  if (side.is_number()) {
    const std::optional<ShownNumber> x = shown_typed(side.number_text());
    if (!x) return std::nullopt;
    out.numbers.push_back(*x);
    return out;
  }
  if (!side.is_string()) return std::nullopt;
  const std::optional<Placeholder> p = whole_placeholder(side.as_string());
  if (!p) return std::nullopt;
  bool input = false;
  const JsonValue* e = placeholder_entry(*p, answer, input);
  if (e == nullptr || !e->is_object()) return std::nullopt;
  out.value = e->find("value");
  if (out.value == nullptr) return std::nullopt;
  if (out.value->is_array()) {
    for (const JsonValue& item : out.value->items()) {
      const std::optional<ShownNumber> x = shown_entry_number(item, input);
      if (!x) return std::nullopt;
      out.numbers.push_back(*x);
    }
  } else if (const std::optional<ShownNumber> x = shown_entry_number(*out.value, input)) {
    out.numbers.push_back(*x);
  }
  if (out.numbers.empty()) return std::nullopt;
  return out;
}

// The digits of every number that a pair of `compared` names: item by item,
// or each item of a list against a single number.
ComparedDigits compared_digits(const JsonValue& compared, const JsonValue& answer) {
  ComparedDigits digits;
  if (!compared.is_array()) return digits;
  for (const JsonValue& pair : compared.items()) {
    if (!pair.is_array() || pair.items().size() != 2) continue;
    const std::optional<ComparedSide> a = compared_side(pair.items()[0], answer);
    const std::optional<ComparedSide> b = compared_side(pair.items()[1], answer);
    if (!a || !b) continue;
    const size_t na = a->numbers.size(), nb = b->numbers.size();
    if (na != nb && na != 1 && nb != 1) continue;
    for (size_t i = 0; i < std::max(na, nb); ++i) {
      const size_t ia = na == 1 ? 0 : i, ib = nb == 1 ? 0 : i;
      const int n = pair_digits(a->numbers[ia], b->numbers[ib]);
      digits.raise(a->value, na, ia, n);
      digits.raise(b->value, nb, ib, n);
    }
  }
  return digits;
}

// The text of a compared entry's value, each number with its count of
// digits: an input as typed in any case, an integer as written.
std::optional<std::string> compared_text(const JsonValue& value, bool input, const std::vector<int>& counts) {
  auto number = [&](const JsonValue& v, int n) -> std::optional<std::string> {
    const std::string& text = v.number_text();
    if (text.find_first_of(".eE") == std::string::npos) return text == "-0" ? std::string("0") : text;
    const std::optional<ShownNumber> x = shown_entry_number(v, input);
    if (!x) return std::nullopt;
    return shown_number_text(*x, std::max(n, 6));
  };
  if (!value.is_array()) return number(value, counts[0]);
  const JsonArray& items = value.items();
  std::vector<std::string> texts;
  for (size_t i = 0; i < items.size(); ++i) {
    std::optional<std::string> t = number(items[i], counts[i]);
    if (!t) return std::nullopt;
    texts.push_back(std::move(*t));
  }
  if (texts.size() == 1) return texts[0];
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i > 0 ? ", " : "") + texts[i];
  return out + "]";
}

// A plain number as a percentage, 100 times it with 6 significant digits
// and "%" ("4.58155%" for 0.0458155), its digits moved two places rather
// than its double multiplied, and 7 where 6 would round a tie of them;
// nothing for a value that is no number or has a unit.
std::optional<std::string> percent_text(const JsonValue& value, const std::optional<std::string>& unit) {
  if (unit || !value.is_number()) return std::nullopt;
  const std::optional<double> x = number_value(value);
  if (!x) return std::nullopt;
  std::optional<ShownNumber> digits = shown_exact(value.number_text());
  if (!digits) return std::nullopt;
  if (digits->typed.digits != "0") digits->typed.exponent += 2;
  return shown_number_text(*digits, rounds_a_tie(*digits, 6) ? 7 : 6) + "%";
}

// The text a placeholder stands for; nothing when it cannot be filled.
std::optional<std::string> resolve(const Placeholder& p, const JsonValue& answer, const ComparedDigits& compared) {
  bool input = false;
  const JsonValue* e = placeholder_entry(p, answer, input);
  if (e == nullptr || !e->is_object()) return std::nullopt;
  std::optional<std::string> unit = entry_unit(*e);
  if (p.prefix == "unit") return unit;
  const JsonValue* value = e->find("value");
  if (value == nullptr) return std::nullopt;
  if (p.prefix == "percent") return percent_text(*value, unit);
  const std::vector<int>* counts = compared.find(value);
  std::optional<std::string> text = counts != nullptr ? compared_text(*value, input, *counts)
                                                      : placeholder_text(*value, input ? Digits::Typed : Digits::ApartFromRound);
  if (!text) return std::nullopt;
  if (unit) *text += " " + *unit;
  return text;
}

bool is_vowel_letter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// Whether a word wants "an": it starts with a vowel sound. A word that starts
// with a vowel letter sounded as a consonant (unique, usual, one, Euler's)
// keeps "a".
bool takes_an(std::string_view word) {
  if (word.empty() || !is_ascii_letter(word.front())) return false;
  std::string lower;
  for (char c : word.substr(0, 3)) lower.push_back(static_cast<char>(c | 0x20));
  if (!is_vowel_letter(lower.front())) return false;
  for (std::string_view consonant_sound : {"uni", "use", "usu", "one", "eu"})
    if (lower.starts_with(consonant_sound)) return false;
  return true;
}

// When `out` ends with the article "a" or "an" (a word of its own) and a
// blank, the article that agrees with `next`, the text that follows it.
void agree_article(std::string& out, std::string_view next) {
  if (next.empty() || !is_ascii_letter(next.front())) return;
  size_t length = 0;
  for (std::string_view article : {"a ", "A ", "an ", "An "})
    if (out.ends_with(article)) length = article.size();
  if (length == 0) return;
  const size_t start = out.size() - length;
  if (start > 0 && is_ascii_letter(out[start - 1])) return;
  const bool capital = out[start] == 'A';
  out.resize(start);
  out += takes_an(next) ? (capital ? "An " : "an ") : (capital ? "A " : "a ");
}

// One side of a condition, as it compares. Numbers compare exactly, by the
// decimal value of their texts, so that inputs typed apart by digits their
// doubles do not hold are told apart too.
struct Side {
  enum class Kind { Undecided, Null, Number, Text, Bool } kind = Kind::Undecided;
  Rational number;
  std::string text;
  bool flag = false;
  bool entry = false;          // taken from an input or output
  std::optional<std::string> unit;
};

// The placeholder that is the whole of `text`, or nothing.
std::optional<Placeholder> whole_placeholder(std::string_view text) {
  if (text.size() < 2 || text.front() != '{') return std::nullopt;
  std::optional<Placeholder> p = parse_placeholder(text.substr(1));
  if (!p || p->prefix == "unit" || p->prefix == "percent" || 1 + p->length != text.size()) return std::nullopt;
  return p;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The placeholders of a product side, "{in:beta} * {in:S0}": two or more
// joined by "*"; nothing for any other text.
std::optional<std::vector<Placeholder>> product_placeholders(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return std::nullopt;
  std::vector<Placeholder> factors;
  size_t start = 0;
  while (true) {
    const size_t star = text.find('*', start);
    const std::string_view factor =
        trim_blanks(text.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
    const std::optional<Placeholder> p = whole_placeholder(factor);
    if (!p) return std::nullopt;
    factors.push_back(*p);
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  return factors;
}

Side literal_side(const JsonValue& v) {
  Side s;
  switch (v.kind()) {
    case JsonKind::Null:
      s.kind = Side::Kind::Null;
      break;
    case JsonKind::Bool:
      s.kind = Side::Kind::Bool;
      s.flag = v.as_bool();
      break;
    case JsonKind::Number:
      if (std::optional<Rational> x = typed_text_value(v.number_text())) {
        s.kind = Side::Kind::Number;
        s.number = std::move(*x);
      }
      break;
    case JsonKind::String:
      s.kind = Side::Kind::Text;
      s.text = v.as_string();
      break;
    default:
      break;
  }
  return s;
}

// The entry a placeholder of a condition names: for "val" an output, else an
// input; null where the answer has none (an output it lacks).
const JsonValue* condition_entry(const Placeholder& p, const JsonValue& answer) {
  if (p.prefix == "in") return entry(answer, "inputs", p.name);
  const JsonValue* e = entry(answer, "outputs", p.name);
  if (e == nullptr && p.prefix == "val") e = entry(answer, "inputs", p.name);
  return e;
}

Side placeholder_side(const Placeholder& p, const JsonValue& answer) {
  const JsonValue* e = condition_entry(p, answer);
  if (e == nullptr) return literal_side(JsonValue());
  if (!e->is_object()) return Side{};
  const JsonValue* value = e->find("value");
  Side s = literal_side(value == nullptr ? JsonValue() : *value);
  s.entry = true;
  s.unit = entry_unit(*e);
  return s;
}

// The exact product of the entries a product side names, each a number
// without a unit (a product of quantities in units compares with nothing).
Side product_side(const std::vector<Placeholder>& factors, const JsonValue& answer) {
  Side product;
  product.kind = Side::Kind::Number;
  product.number = Rational(1);
  for (const Placeholder& p : factors) {
    const Side s = placeholder_side(p, answer);
    if (s.kind != Side::Kind::Number || s.unit) return Side{};
    product.number *= s.number;
  }
  return product;
}

// An item of a list entry, "{in:coeffs}[0]": the placeholder and the item's
// index from 0; nothing for any other text.
std::optional<std::pair<Placeholder, size_t>> item_placeholder(std::string_view text) {
  const size_t open = text.rfind('[');
  if (open == std::string_view::npos || !text.ends_with(']') || open + 2 >= text.size()) return std::nullopt;
  const std::optional<Placeholder> p = whole_placeholder(text.substr(0, open));
  if (!p) return std::nullopt;
  size_t index = 0;
  for (char c : text.substr(open + 1, text.size() - open - 2)) {
    if (!is_ascii_digit(c) || index > 1000) return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return std::pair<Placeholder, size_t>{*p, index};
}

// The item of a list entry as a side; undecided where the entry is no list
// that long.
Side item_side(const Placeholder& p, size_t index, const JsonValue& answer) {
  const JsonValue* e = condition_entry(p, answer);
  if (e == nullptr || !e->is_object()) return Side{};
  const JsonValue* value = e->find("value");
  if (value == nullptr || !value->is_array() || index >= value->items().size()) return Side{};
  Side s = literal_side(value->items()[index]);
  s.entry = true;
  s.unit = entry_unit(*e);
  return s;
}

Side condition_side(const JsonValue& v, const JsonValue& answer) {
  if (!v.is_string()) return literal_side(v);
  if (std::optional<Placeholder> p = whole_placeholder(v.as_string())) return placeholder_side(*p, answer);
  if (const std::optional<std::pair<Placeholder, size_t>> item = item_placeholder(v.as_string()))
    return item_side(item->first, item->second, answer);
  if (std::optional<std::vector<Placeholder>> factors = product_placeholders(v.as_string()))
    return product_side(*factors, answer);
  return literal_side(v);
}

// The operators of a condition, in the order of their codes.
constexpr std::string_view kOperators[] = {"<", "<=", "==", "!=", ">=", ">"};

std::optional<size_t> operator_code(const JsonValue& op) {
  if (!op.is_string()) return std::nullopt;
  for (size_t i = 0; i < std::size(kOperators); ++i)
    if (op.as_string() == kOperators[i]) return i;
  return std::nullopt;
}

bool condition_holds(const JsonValue& condition, const JsonValue& answer) {
  if (!condition.is_array() || condition.items().size() != 3) return false;
  const std::optional<size_t> op = operator_code(condition.items()[1]);
  if (!op) return false;
  const Side a = condition_side(condition.items()[0], answer);
  const Side b = condition_side(condition.items()[2], answer);
  if (a.kind == Side::Kind::Undecided || b.kind == Side::Kind::Undecided) return false;
  const bool equality = kOperators[*op] == "==" || kOperators[*op] == "!=";
  if (a.kind == Side::Kind::Number && b.kind == Side::Kind::Number) {
    // 5 K and 5 °C are no equal temperatures: entries compare in one unit only.
    if (a.entry && b.entry && a.unit != b.unit) return false;
    switch (*op) {
      case 0: return a.number < b.number;
      case 1: return a.number <= b.number;
      case 2: return a.number == b.number;
      case 3: return a.number != b.number;
      case 4: return a.number >= b.number;
      default: return a.number > b.number;
    }
  }
  if (!equality) return false;
  bool equal = a.kind == b.kind;
  if (equal && a.kind == Side::Kind::Text) equal = a.text == b.text;
  if (equal && a.kind == Side::Kind::Bool) equal = a.flag == b.flag;
  return kOperators[*op] == "==" ? equal : !equal;
}

}  // namespace

bool explanation_case_applies(const JsonValue& when, const JsonValue& answer) {
  if (explanation_case_fault(when)) return false;
  for (const JsonValue& condition : when.items())
    if (!condition_holds(condition, answer)) return false;
  return true;
}

std::optional<std::string> explanation_case_fault(const JsonValue& when) {
  if (!when.is_array() || when.items().empty()) return "\"when\" must be a list of conditions";
  for (const JsonValue& condition : when.items()) {
    if (!condition.is_array() || condition.items().size() != 3)
      return "a condition must be [left, operator, right]";
    if (!operator_code(condition.items()[1]))
      return "a condition's operator must be one of <, <=, ==, !=, >=, >";
    for (size_t i : {size_t{0}, size_t{2}}) {
      const JsonValue& side = condition.items()[i];
      if (side.is_array() || side.is_object()) return "a side of a condition must be a placeholder, number, text, boolean or null";
      if (side.is_number() && !number_value(side)) return "a number of a condition must be finite";
    }
  }
  return std::nullopt;
}

std::optional<std::string> compared_pairs_fault(const JsonValue& compared) {
  if (compared.is_null()) return std::nullopt;
  constexpr const char* kShape = "\"compare\" must be a list of pairs [side, side], a side a placeholder or a number";
  if (!compared.is_array() || compared.items().empty()) return kShape;
  for (const JsonValue& pair : compared.items()) {
    if (!pair.is_array() || pair.items().size() != 2) return kShape;
    for (const JsonValue& side : pair.items()) {
      if (side.is_number() && !shown_typed(side.number_text())) return "a number of a compared pair must be a decimal";
      if (side.is_string() && !whole_placeholder(side.as_string())) return kShape;
      if (!side.is_number() && !side.is_string()) return kShape;
    }
  }
  return std::nullopt;
}

std::optional<Placeholder> parse_placeholder(std::string_view rest) {
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view prefix = rest.substr(0, colon);
  if (prefix != "in" && prefix != "out" && prefix != "val" && prefix != "unit" && prefix != "percent") return std::nullopt;
  size_t close = rest.find('}', colon + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = rest.substr(colon + 1, close - colon - 1);
  if (!is_placeholder_name(name)) return std::nullopt;
  return Placeholder{prefix, name, close + 1};
}

std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& answer,
                                            const JsonValue& compared) {
  const ComparedDigits digits = compared_digits(compared, answer);
  std::string out;
  bool resolved = true;
  size_t pos = 0;
  while (true) {
    size_t open = template_text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(template_text.substr(pos));
      break;
    }
    out.append(template_text.substr(pos, open - pos));
    std::optional<Placeholder> p = parse_placeholder(template_text.substr(open + 1));
    if (!p) {
      out.push_back('{');
      pos = open + 1;
      continue;
    }
    // A placeholder that fails still lets the scan go on; the verdict comes at the end.
    if (std::optional<std::string> text = resolve(*p, answer, digits)) {
      agree_article(out, *text);
      out += *text;
    } else {
      resolved = false;
    }
    pos = open + 1 + p->length;
  }
  if (!resolved) return std::nullopt;
  return out;
}

std::optional<std::string> format_explain_value(const JsonValue& value) { return value_text(value, Digits::Six); }

namespace {

std::optional<std::string> value_text(const JsonValue& value, Digits style) {
  switch (value.kind()) {
    case JsonKind::Null:
      return std::nullopt;
    case JsonKind::Bool:
      return std::string(value.as_bool() ? "yes" : "no");
    case JsonKind::Number:
      return number_text(value, style);
    case JsonKind::String:
      return value.as_string();
    case JsonKind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < value.items().size(); ++i) {
        std::optional<std::string> item = value_text(value.items()[i], style);
        if (!item) return std::nullopt;
        if (i > 0) out += ", ";
        out += *item;
      }
      return out + "]";
    }
    case JsonKind::Object: {
      const JsonObject& members = value.members();
      const JsonValue* re_member = value.find("re");
      const JsonValue* im_member = value.find("im");
      if (members.size() == 2 && re_member != nullptr && im_member != nullptr) {
        std::optional<double> re = number_value(*re_member);
        std::optional<double> im = number_value(*im_member);
        if (!re || !im) return std::nullopt;
        std::optional<std::string> re_text = significant6(*re);
        std::optional<std::string> im_text = significant6(std::fabs(*im));
        if (!re_text || !im_text) return std::nullopt;
        return *re_text + (std::signbit(*im) ? " - " : " + ") + *im_text + "i";
      }
      std::string out = "{";
      for (size_t i = 0; i < members.size(); ++i) {
        std::optional<std::string> item = value_text(members[i].value, style);
        if (!item) return std::nullopt;
        if (i > 0) out += ", ";
        out += members[i].name + ": " + *item;
      }
      return out + "}";
    }
  }
  return std::nullopt;
}

}  // namespace

}  // namespace vq
