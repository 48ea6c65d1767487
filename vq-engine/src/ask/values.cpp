/*
 * Turns typed text into comparable values and decides whether two values agree. Comparisons come
 * down to agree_within, at 1e-9 through close and at 1e-6 in json_values_agree, while failed reads
 * become NaN or an absent optional, so they agree with nothing. Lists go through the strict JSON
 * parser first and LenientList second, and one shape check follows both. Stated numbers stay text
 * for as long as digits matter: decimal_parts splits them, hundredths_text shifts the point,
 * json_decimal_text writes them back. No state outlives a call.
 */
#include "ask/values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "base/unicode.h"
#include "engine/typed_numbers.h"

namespace vq {

namespace {

constexpr size_t kMaxUnitTokens = 7;
constexpr size_t kMaxListElements = 2000;
constexpr size_t kMaxListLevels = 3;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The allowance is relative to the larger magnitude: 1000 and 1000.0005 differ by 5e-4, within
// 1e-3 at a tolerance of 1e-6. Zero therefore does not agree with 1e-12 at 1e-9, since only 1e-21
// is allowed. Two equal infinities also fail.
bool agree_within(double a, double b, double tolerance) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  double scale = std::max({std::fabs(a), std::fabs(b), 1e-300});
  return std::fabs(a - b) <= scale * tolerance;
}

// A word followed by "=", or by ":" or "is" and a value, names the next given
// ("v0 = 0 t = 2", "r = 0.1 K: 500", "N0 = 5 T is 3"): it is never the unit
// of the number before it, even when it spells one (t, s, K, h). A colon that
// no value follows ends a clause, and the unit before it stays the number's
// ("x = 0.2 m: find E", "x = 0.2 m: k = 40").
bool names_a_given(const QuestionToken* tokens, size_t count, size_t k) {
  // The bound k + 2 <= count keeps tokens[k + 1] inside the range; the later test for k + 2 ==
  // count does the same for tokens[k + 2].
  if (tokens[k].kind != TokenKind::Word || k + 2 > count) return false;
  const QuestionToken& next = tokens[k + 1];
  if (next.text == "=") return true;
  if (k + 2 == count) return false;
  const TokenKind value = tokens[k + 2].kind;
  if (next.text == ":") return value == TokenKind::Number || value == TokenKind::Group;
  return next.kind == TokenKind::Word && next.lower == "is" && value == TokenKind::Number;
}

// A text such as "m/" may still grow into a unit, so read_unit_after goes on to the next token
// without trying to read it.
bool ends_incomplete(std::string_view unit) {
  if (unit.empty()) return false;
  char last = unit.back();
  return last == '(' || last == '*' || last == '-' || last == '/' || last == '^';
}

// Numbers, or lists of them, nested at most three levels, 2000 elements a level.
bool is_number_list(const JsonValue& v, size_t level) {
  // Mixed and uneven nesting such as [1, [2, 3]] passes, and so does an empty list; only the kind
  // of element, the level and the size of each list are checked.
  if (!v.is_array() || level > kMaxListLevels || v.items().size() > kMaxListElements) return false;
  for (const JsonValue& e : v.items()) {
    if (e.is_number()) continue;
    if (!e.is_array() || !is_number_list(e, level + 1)) return false;
  }
  return true;
}

// The forgiving list reader for what people type: a trailing comma, numbers
// as any decimal literal (".5", "1."), white space of any kind.
class LenientList {
 public:
  explicit LenientList(std::string_view text) : s_(text) {}

  // The list must use up the whole text, so "[1] x" is refused. Outer white space has to be
  // trimmed by the caller, since nothing is skipped before the first bracket or after the last.
  std::optional<JsonValue> read() {
    std::optional<JsonValue> v = list(1);
    if (!v || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_space() {
    while (pos_ < s_.size()) {
      std::optional<Utf8Scalar> c = utf8_decode(s_, pos_);
      if (!c || !uchar_is_white_space(c->cp)) return;
      pos_ += c->len;
    }
  }

  // Expects pos_ on the opening bracket and leaves it just past the closing one. The depth test
  // comes before any descent, so recursion stops at three levels however many brackets are typed.
  std::optional<JsonValue> list(size_t depth) {
    if (depth > kMaxListLevels || pos_ >= s_.size() || s_[pos_] != '[') return std::nullopt;
    ++pos_;
    JsonArray items;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return JsonValue(std::move(items));
    }
    while (true) {
      skip_space();
      if (pos_ < s_.size() && s_[pos_] == ']') {  // a trailing comma
        ++pos_;
        return JsonValue(std::move(items));
      }
      std::optional<JsonValue> element = pos_ < s_.size() && s_[pos_] == '[' ? list(depth + 1) : number();
      if (!element) return std::nullopt;
      // Tested before the push, so a list of exactly 2000 elements is kept and the 2001st refuses
      // the whole text rather than cutting it short.
      if (items.size() == kMaxListElements) return std::nullopt;
      items.push_back(std::move(*element));
      skip_space();
      if (pos_ >= s_.size()) return std::nullopt;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return JsonValue(std::move(items));
      }
      return std::nullopt;
    }
  }

  // Takes the longest run of characters a decimal can hold and lets the parser judge it as a
  // whole: "1-2" is one run, never two numbers. A value that is not finite fails the list.
  std::optional<JsonValue> number() {
    size_t start = pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
      ++pos_;
    }
    std::optional<double> v = parse_decimal_double(s_.substr(start, pos_ - start));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return json_number_from_double(*v);
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view s_;
  size_t pos_ = 0;
};

// The second attempt adds the brackets people leave out: "1, 2" is read as "[1, 2]", "[1], [2]" as
// "[[1], [2]]", and a single "5" as "[5]".
std::optional<JsonValue> read_text_as_list(const std::string& text) {
  if (std::optional<JsonValue> v = read_list_literal(text)) return v;
  return read_list_literal("[" + text + "]");
}

// Tokens are paired by position. Two numbers are compared by value, at the tighter 1e-9; any other
// pair needs identical text, so letter case counts.
bool tokens_agree(const std::string& a, const std::string& b) {
  QuestionTokens ta = tokenize_question(a);
  QuestionTokens tb = tokenize_question(b);
  if (ta.size() != tb.size()) return false;
  for (size_t i = 0; i < ta.size(); ++i) {
    if (ta[i].kind == TokenKind::Number && tb[i].kind == TokenKind::Number) {
      if (!close(ta[i].number, tb[i].number)) return false;
    } else if (ta[i].text != tb[i].text) {
      return false;
    }
  }
  return true;
}

// Elements go back through json_values_agree, so nested lists and text elements follow the same
// rules and numbers get its 1e-6 tolerance.
bool arrays_agree(const JsonValue& a, const JsonValue& b) {
  if (a.items().size() != b.items().size()) return false;
  for (size_t i = 0; i < a.items().size(); ++i)
    if (!json_values_agree(a.items()[i], b.items()[i], false)) return false;
  return true;
}

// NaN stands for a missing member, so two relations that both lack "si" do not agree.
double si_member(const JsonValue& v) {
  const JsonValue* si = v.is_object() ? v.find("si") : nullptr;
  return si != nullptr ? json_number_or_nan(*si) : kNaN;
}

// A plain decimal number text in its parts: "-012.50e+3" is negative, "012",
// "50" and the exponent 3.
struct DecimalParts {
  bool negative = false;
  std::string whole;
  std::string fraction;
  // Absent and 0 are different: "1e0" keeps its exponent, and hundredths_text then lowers it
  // instead of moving the point.
  std::optional<int64_t> exponent;
};

// True for an empty text, which decimal_parts relies on for ".5" and "5."; it tests separately for
// the cases where digits are required.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bounds the exponent of a text that is read at all; a number beyond it is
// far beyond any double anyway.
constexpr int64_t kMostExponent = 1'000'000'000;

std::optional<DecimalParts> decimal_parts(std::string_view text) {
  DecimalParts d;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    d.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exp = text.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.remove_prefix(1);
    }
    if (exp.empty() || !all_digits(exp)) return std::nullopt;
    int64_t value = 0;
    for (char c : exp) {
      // The limit is checked after every digit, so value is at most 1e9 before the next step and
      // cannot overflow 64 bits, however long the exponent is.
      value = value * 10 + (c - '0');
      if (value > kMostExponent) return std::nullopt;
    }
    d.exponent = negative ? -value : value;
  }
  // Only the first point splits the mantissa. A second one stays in the fraction, so "1.2.3"
  // leaves "2.3" there and fails the digit test below.
  const size_t point = mantissa.find('.');
  d.whole = std::string(mantissa.substr(0, point));
  if (point != std::string_view::npos) d.fraction = std::string(mantissa.substr(point + 1));
  if (!all_digits(d.whole) || !all_digits(d.fraction) || (d.whole.empty() && d.fraction.empty())) return std::nullopt;
  return d;
}

// The parts written in the JSON number grammar: no "+", no leading zeros, a 0
// before a leading point, no point without digits after it.
std::string json_decimal_text(const DecimalParts& d) {
  // For a whole part of zeros only, or none, the search finds nothing; the min then turns that
  // into an empty text, written as "0" below. "-012.50e+3" becomes "-12.50e3", with the trailing
  // zero kept.
  std::string whole = d.whole.substr(std::min(d.whole.find_first_not_of('0'), d.whole.size()));
  std::string out = d.negative ? "-" : "";
  out += whole.empty() ? "0" : whole;
  if (!d.fraction.empty()) out += "." + d.fraction;
  if (d.exponent) out += "e" + std::to_string(*d.exponent);
  return out;
}

}  // namespace

bool close(double a, double b) { return agree_within(a, b, 1e-9); }

double json_number_or_nan(const JsonValue& value) {
  if (!value.is_number()) return kNaN;
  std::optional<double> v = parse_decimal_double(value.number_text());
  return v && std::isfinite(*v) ? *v : kNaN;
}

// Each longer prefix that reads replaces the shorter one, and one that does not read leaves the
// best so far in place. For the tokens m / s ^ 2, "m/" and "m/s^" are passed over, and "m/s^2", if
// it reads, wins with a span of 5.
std::optional<UnitReading> read_unit_after(const QuestionToken* tokens, size_t count, size_t position) {
  std::optional<UnitReading> best;
  std::string text;
  for (size_t i = 1; i <= kMaxUnitTokens; ++i) {
    if (position + i >= count) break;
    const QuestionToken& t = tokens[position + i];
    // Units are written without spaces inside: "5 kg m" is 5 kg.
    if (i >= 2 && t.after_space) break;
    if (t.kind == TokenKind::Group) break;
    if (t.kind == TokenKind::Symbol) {
      static constexpr std::string_view kUnitSymbols[] = {"/", "^", "*", "(", ")", "°", "%", "-"};
      bool allowed = std::find(std::begin(kUnitSymbols), std::end(kUnitSymbols), t.text) != std::end(kUnitSymbols);
      // Directly after the number only "%" and "°" can begin a unit; a "/", "*" or "-" there
      // belongs to arithmetic on the number.
      if (i == 1) allowed = t.text == "%" || t.text == "°";
      if (!allowed) break;
    }
    // A number right after the number is a separate value; further on it can be an exponent, as in
    // "s^2".
    if (t.kind == TokenKind::Number && i == 1) break;
    if (names_a_given(tokens, count, position + i)) break;
    text += t.text;
    if (ends_incomplete(text)) continue;
    UnitResult unit = read_quantity(text);
    if (unit.ok()) best = UnitReading{text, i, unit.value()};
  }
  return best;
}

std::optional<JsonValue> read_list_literal(std::string_view text) {
  std::string_view t = trim_white_space(text);
  // Declared at this level because to_read may point into it until the lenient read is done.
  std::string bracketed;
  std::string_view to_read = text;
  // The count also keeps front() and back() off an empty view. Only the outer pair is exchanged,
  // so "(1, 2)" becomes "[1, 2]" while parentheses inside stay and make the text unreadable.
  if (char_count(t) >= 2 && t.front() == '(' && t.back() == ')') {
    bracketed = "[" + std::string(t.substr(1, t.size() - 2)) + "]";
    to_read = bracketed;
  }
  JsonParseResult parsed = json_parse(to_read);
  std::optional<JsonValue> value;
  if (parsed.ok()) {
    value = std::move(parsed.value);
  } else {
    value = LenientList(trim_white_space(to_read)).read();
  }
  // Needed after the strict parser, which also accepts objects, strings and bare numbers. Such a
  // value is refused here without a lenient attempt.
  if (!value || !is_number_list(*value, 1)) return std::nullopt;
  return value;
}

size_t list_depth(const JsonValue& value) {
  size_t depth = 0;
  const JsonValue* v = &value;
  while (v->is_array()) {
    ++depth;
    if (v->items().empty()) break;
    v = &v->items().front();
  }
  return depth;
}

// Works on values already read as lists, at 1e-9 where arrays_agree allows 1e-6. A number never
// agrees with a list that holds it.
bool lists_agree(const JsonValue& a, const JsonValue& b) {
  if (a.is_array() && b.is_array()) {
    if (a.items().size() != b.items().size()) return false;
    for (size_t i = 0; i < a.items().size(); ++i)
      if (!lists_agree(a.items()[i], b.items()[i])) return false;
    return true;
  }
  if (a.is_number() && b.is_number()) return close(json_number_or_nan(a), json_number_or_nan(b));
  return false;
}

bool same_dimension(const Dimension& a, const Dimension& b) { return a == b; }

bool is_dimensionless(const Dimension& d) { return d == Dimension{}; }

bool json_values_agree(const JsonValue& read, const JsonValue& stated, bool relation) {
  constexpr double kStatedTolerance = 1e-6;
  if (relation) return agree_within(si_member(read), si_member(stated), kStatedTolerance);
  if (read.is_number() && stated.is_number())
    return agree_within(json_number_or_nan(read), json_number_or_nan(stated), kStatedTolerance);
  if (read.is_string() && stated.is_string()) {
    std::optional<JsonValue> a = read_text_as_list(read.as_string());
    std::optional<JsonValue> b = read_text_as_list(stated.as_string());
    // Both texts must read as lists for this path. Single numbers do too: "5" and "5.0" become
    // one-element lists and meet the 1e-6 tolerance, not the token comparison.
    if (a && b) return arrays_agree(*a, *b);
    return tokens_agree(read.as_string(), stated.as_string());
  }
  if (read.is_array() && stated.is_string()) {
    std::optional<JsonValue> b = read_text_as_list(stated.as_string());
    return b && arrays_agree(read, *b);
  }
  if (read.is_string() && stated.is_array()) {
    std::optional<JsonValue> a = read_text_as_list(read.as_string());
    return a && arrays_agree(*a, stated);
  }
  if (read.is_array() && stated.is_array()) return arrays_agree(read, stated);
  // What is left, such as booleans, nulls, objects without `relation` or a number against a text,
  // needs exact equality.
  return read == stated;
}

// The tag must name the alternative the variant holds, or std::get throws. A Json value passes
// through unchanged, which keeps the digits stated_number preserved.
JsonValue input_value_to_json(const InputValue& value) {
  switch (input_tag(value)) {
    case InputTag::Int: return json_number_from_i64(std::get<int64_t>(value));
    case InputTag::Float: return json_number_from_double(std::get<double>(value));
    case InputTag::Text: return JsonValue(std::get<std::string>(value));
    case InputTag::Json: return std::get<JsonValue>(value);
  }
  return JsonValue();
}

InputValue stated_number(std::string_view text, double x) {
  if (!std::isfinite(x) || !number_text_beyond_double(text, x, true)) return InputValue(x);
  // Must come before decimal_parts, which refuses a "/"; a quotient such as "8/3" would otherwise
  // fall back to the rounded double.
  if (text.find('/') != std::string_view::npos) return InputValue(std::string(text));
  std::optional<DecimalParts> parts = decimal_parts(text);
  if (!parts) return InputValue(x);
  std::optional<JsonValue> number = json_number(json_decimal_text(*parts));
  if (!number) return InputValue(x);
  // The alternative is chosen by index, so no conversion can pick another one; the 3 depends on
  // the order of alternatives in InputValue.
  return InputValue(std::in_place_index<3>, std::move(*number));
}

// The double is read from the shifted text, so text and double given to stated_number describe the
// same number. A text with no exact hundredth, such as "1/3", gives a Float of NaN.
InputValue stated_percent(std::string_view text) {
  const std::optional<std::string> hundredth = hundredths_text(text);
  const std::optional<double> x = hundredth ? parse_decimal_double(*hundredth) : std::nullopt;
  if (!x) return InputValue(kNaN);
  return stated_number(*hundredth, *x);
}

std::optional<std::string> hundredths_text(std::string_view text) {
  std::optional<DecimalParts> d = decimal_parts(text);
  if (!d) return std::nullopt;
  if (d->exponent) {
    *d->exponent -= 2;
    return json_decimal_text(*d);
  }
  // The point moves two digits to the left.
  const std::string digits = d->whole + d->fraction;
  // Converted to signed before subtracting, since a whole part of one digit gives -1. "5" then
  // gets one zero in front, "0.05"; "99.9" has point 0 and gives "0.999"; "150" has point 1 and
  // gives "1.50".
  const int64_t point = static_cast<int64_t>(d->whole.size()) - 2;
  if (point <= 0) {
    d->whole.clear();
    d->fraction = std::string(static_cast<size_t>(-point), '0') + digits;
  } else {
    d->whole = digits.substr(0, static_cast<size_t>(point));
    d->fraction = digits.substr(static_cast<size_t>(point));
  }
  return json_decimal_text(*d);
}

}  // namespace vq
