// Filling explanation templates from an answer, and the display text of answer values.
#include "engine/explain.h"

#include <cmath>
#include <iterator>

#include "base/ascii.h"
#include "base/num.h"
#include "base/numtext.h"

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

// The text a placeholder stands for; nothing when it cannot be filled.
std::optional<std::string> resolve(const Placeholder& p, const JsonValue& answer) {
  const JsonValue* e = nullptr;
  if (p.prefix == "in") {
    e = entry(answer, "inputs", p.name);
  } else if (p.prefix == "out") {
    e = entry(answer, "outputs", p.name);
  } else {
    e = entry(answer, "outputs", p.name);
    if (e == nullptr) e = entry(answer, "inputs", p.name);
  }
  if (e == nullptr || !e->is_object()) return std::nullopt;
  std::optional<std::string> unit = entry_unit(*e);
  if (p.prefix == "unit") return unit;
  const JsonValue* value = e->find("value");
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> text = format_explain_value(*value);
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

// One side of a condition, as it compares.
struct Side {
  enum class Kind { Undecided, Null, Number, Text, Bool } kind = Kind::Undecided;
  double number = 0;
  std::string text;
  bool flag = false;
  bool entry = false;          // taken from an input or output
  std::optional<std::string> unit;
};

// The placeholder that is the whole of `text`, or nothing.
std::optional<Placeholder> whole_placeholder(std::string_view text) {
  if (text.size() < 2 || text.front() != '{') return std::nullopt;
  std::optional<Placeholder> p = parse_placeholder(text.substr(1));
  if (!p || p->prefix == "unit" || 1 + p->length != text.size()) return std::nullopt;
  return p;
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
      if (std::optional<double> x = number_value(v)) {
        s.kind = Side::Kind::Number;
        s.number = *x;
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

Side condition_side(const JsonValue& v, const JsonValue& answer) {
  std::optional<Placeholder> p = v.is_string() ? whole_placeholder(v.as_string()) : std::nullopt;
  if (!p) return literal_side(v);
  const JsonValue* e = nullptr;
  if (p->prefix == "in") {
    e = entry(answer, "inputs", p->name);
  } else {
    e = entry(answer, "outputs", p->name);
    if (e == nullptr && p->prefix == "val") e = entry(answer, "inputs", p->name);
  }
  if (e == nullptr) return literal_side(JsonValue());
  if (!e->is_object()) return Side{};
  const JsonValue* value = e->find("value");
  Side s = literal_side(value == nullptr ? JsonValue() : *value);
  s.entry = true;
  s.unit = entry_unit(*e);
  return s;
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

std::optional<Placeholder> parse_placeholder(std::string_view rest) {
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view prefix = rest.substr(0, colon);
  if (prefix != "in" && prefix != "out" && prefix != "val" && prefix != "unit") return std::nullopt;
  size_t close = rest.find('}', colon + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = rest.substr(colon + 1, close - colon - 1);
  if (!is_placeholder_name(name)) return std::nullopt;
  return Placeholder{prefix, name, close + 1};
}

std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& answer) {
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
    if (std::optional<std::string> text = resolve(*p, answer)) {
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

std::optional<std::string> format_explain_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      return std::nullopt;
    case JsonKind::Bool:
      return std::string(value.as_bool() ? "yes" : "no");
    case JsonKind::Number: {
      const std::string& text = value.number_text();
      if (text.find_first_of(".eE") == std::string::npos) return text == "-0" ? std::string("0") : text;
      std::optional<double> x = parse_decimal_double(text);
      if (!x) return std::nullopt;
      return significant6(*x);
    }
    case JsonKind::String:
      return value.as_string();
    case JsonKind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < value.items().size(); ++i) {
        std::optional<std::string> item = format_explain_value(value.items()[i]);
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
        std::optional<std::string> item = format_explain_value(members[i].value);
        if (!item) return std::nullopt;
        if (i > 0) out += ", ";
        out += members[i].name + ": " + *item;
      }
      return out + "}";
    }
  }
  return std::nullopt;
}

}  // namespace vq
