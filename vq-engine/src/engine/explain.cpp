// Filling explanation templates from an answer, and the display text of answer values.
#include "engine/explain.h"

#include <cmath>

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

}  // namespace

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
