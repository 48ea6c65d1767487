// Documented questions as typed questions meet them: the trim of courtesy
// words, and the match that follows a documented question through a typed
// one token for token and reads the values at its places.
#include "ask/forms.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ask/form_tokens.h"
#include "ask/values.h"
#include "base/unicode.h"

namespace vq {

namespace {

// Courtesy and command phrases that a question may begin with, tried in this
// order; each word against the tokens' lower-cased text.
const std::vector<std::vector<std::string_view>> kTrimPhrases = {
    {"please"}, {"can", "you"}, {"could", "you"}, {"what", "is"}, {"what", "are"}, {"what's"}, {"whats"},
    {"find"},   {"compute"},    {"calculate"},    {"determine"},  {"evaluate"},    {"give"},   {"get"},
    {"obtain"}, {"tell", "me"}, {"work", "out"},  {"me"},         {"the"}};

// Integers beyond this are no longer all exact doubles: a slot reads them as
// no whole number rather than as a neighbour of what was typed.
constexpr double kMaxWholeSlot = 9e15;

bool is_trailing_mark(const QuestionToken& t) {
  return t.kind == TokenKind::Symbol && (t.text == "." || t.text == "?" || t.text == "!");
}

// A number typed with its sign, "+3" or "-2", where a sign and a number stand
// apart in the documented question.
bool written_with_sign(const QuestionToken& t) {
  return t.kind == TokenKind::Number && !t.text.empty() && (t.text[0] == '+' || t.text[0] == '-');
}

std::optional<int64_t> whole_number(double x) {
  if (!std::isfinite(x) || x != std::trunc(x) || std::fabs(x) > kMaxWholeSlot) return std::nullopt;
  return static_cast<int64_t>(x);
}

std::optional<InputValue> number_value(double x, bool whole, bool fractions) {
  if (!std::isfinite(x)) return std::nullopt;
  if (!whole) return InputValue(x);
  if (std::optional<int64_t> n = whole_number(x)) return InputValue(*n);
  if (fractions) return InputValue(x);
  return std::nullopt;
}

std::string negate_text(std::string s) {
  size_t plus = 0;
  while (plus < s.size() && s[plus] == '+') ++plus;
  s = "-" + s.substr(plus);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// The tokens rebuilt as text: a space where one stood before a token.
std::string tokens_text(std::span<const QuestionToken> tokens) {
  std::string out;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (k > 0 && tokens[k].after_space) out += ' ';
    out += tokens[k].text;
  }
  return out;
}

bool element_slots_agree(const QuestionToken& typed, const QuestionToken& documented,
                         const std::vector<uint64_t>& slot_indexes) {
  std::optional<JsonValue> a = read_list_literal(typed.text);
  std::optional<JsonValue> b = read_list_literal(documented.text);
  if (!a || !b || a->items().size() != b->items().size()) return false;
  for (size_t i = 0; i < a->items().size(); ++i) {
    if (!a->items()[i].is_number()) return false;
    bool is_slot = std::find(slot_indexes.begin(), slot_indexes.end(), i) != slot_indexes.end();
    if (!is_slot && !lists_agree(a->items()[i], b->items()[i])) return false;
  }
  return true;
}

// Whether the token is a mark that ends a clause within a question.
bool clause_mark(const QuestionToken& t) {
  return t.kind == TokenKind::Symbol && (t.text == ";" || t.text == "." || t.text == ",");
}

bool tokens_match(const QuestionToken& typed, const QuestionToken& documented, bool unit_token) {
  // A question typed with a full stop or a comma where the documented one
  // has a semicolon ("... y'(0) = 0. Find y(1).") is that question: the mark
  // only ends the clause before it.
  if (clause_mark(typed) && clause_mark(documented)) return true;
  bool same;
  if (!unit_token && !looks_like_symbol(typed) && !looks_like_symbol(documented)) {
    same = typed.kind == documented.kind && typed.lower == documented.lower;
  } else {
    same = typed.kind == documented.kind && typed.text == documented.text;
  }
  if (same) return true;
  return typed.kind == TokenKind::Group && documented.kind == TokenKind::Group &&
         strip_whitespace(typed.lower) == strip_whitespace(documented.lower);
}

// ---- Where the tokens of a documented question stand in a typed one ----

void mark_place(FormLayout& layout, size_t position, bool signed_place) {
  if (position >= layout.role.size()) return;
  layout.role[position] = FormRole::Place;
  if (signed_place && position > 0) {
    layout.role[position - 1] = FormRole::Sign;
    layout.varies = true;  // the sign may be written with the number
  }
}

// A signed number slot that is the coefficient of a term of a written
// equation: the sign, the number, a word and its primes, and then the sign of
// the next term or the "=" (+ 3y' in y'' + 3y' + 2y = 0).
void mark_term(FormLayout& layout, const QuestionTokens& f, size_t position) {
  const size_t n = f.size();
  if (position == 0 || position + 1 >= n || f[position + 1].kind != TokenKind::Word) return;
  size_t end = position + 2;
  while (end < n && f[end].kind == TokenKind::Symbol && f[end].text == "'") ++end;
  if (end >= n || !(is_sign_token(f[end]) || f[end].text == "=")) return;
  layout.term[position - 1] = end - (position - 1);
  layout.unit_coefficient[position] = 1;
}

// What a question leaves out of a term of a written equation.
enum class LeftOut : uint8_t {
  Nothing,
  Number,  // the coefficient's number: it is 1 (or -1 after "-")
  Term,    // the whole term: its coefficient is 0
};

// Where each documented token stands in the typed question.
struct Alignment {
  std::vector<LeftOut> left_out;    // at a term's number
  std::vector<size_t> at;           // typed token; kNone for a sign typed with its number
  std::vector<size_t> length;       // typed tokens of an expression slot
  std::vector<size_t> coefficient;  // typed coefficient before the token, or kNone
  std::vector<size_t> moved;        // documented positions of moved conditions
};

// Follows the documented question through the typed one, token for token:
// the only tokens that may stand otherwise are a slot's (its sign and number,
// an expression, a coefficient written where the documented question leaves it
// out), the free numbers and, when allowed, the numbers of moved conditions.
class Aligner {
 public:
  Aligner(const DocumentedForm& form, std::span<const QuestionToken> q, bool allow_moved)
      : f_(form.tokens), mask_(form.unit_mask), layout_(form.layout), q_(q), allow_moved_(allow_moved) {}

  std::optional<Alignment> run() {
    const size_t n = f_.size();
    // A form whose layout was not worked out for its tokens matches nothing.
    if (layout_.role.size() != n) return std::nullopt;
    if (!layout_.varies && q_.size() != n) return std::nullopt;
    a_.at.assign(n, kNone);
    a_.left_out.assign(n, LeftOut::Nothing);
    a_.length.assign(n, 0);
    a_.coefficient.assign(n, kNone);
    if (!from(0, 0)) return std::nullopt;
    return std::move(a_);
  }

 private:
  bool from(size_t l, size_t j) {
    if (l == f_.size()) return j == q_.size();
    if (layout_.coefficient[l] != 0 && j < q_.size() && q_[j].kind == TokenKind::Number) {
      a_.coefficient[l] = j;
      if (token(l, j + 1)) return true;
    }
    a_.coefficient[l] = kNone;
    return token(l, j);
  }

  bool place_fits(size_t l, const QuestionToken& t) const {
    if (t.kind != f_[l].kind) return false;
    auto elements = layout_.elements.find(l);
    return elements == layout_.elements.end() || element_slots_agree(t, f_[l], elements->second);
  }

  bool token(size_t l, size_t j) {
    if (j >= q_.size()) return false;
    const QuestionToken& t = q_[j];
    switch (layout_.role[l]) {
      case FormRole::Span:
        for (size_t m = 1; j + m <= q_.size() && stands_in_expression(q_[j + m - 1]); ++m) {
          a_.at[l] = j;
          a_.length[l] = m;
          if (from(l + layout_.span[l], j + m)) return true;
        }
        return false;
      case FormRole::Sign:
        if (is_sign_token(t)) {
          a_.at[l] = j;
          if (from(l + 1, j + 1)) return true;
        } else if (written_with_sign(t) && l + 1 < f_.size() && place_fits(l + 1, t)) {
          a_.at[l] = kNone;
          a_.at[l + 1] = j;
          if (from(l + 2, j + 1)) return true;
        }
        if (layout_.term[l] == 0) return false;
        a_.left_out[l + 1] = LeftOut::Term;
        if (from(l + layout_.term[l], j)) return true;
        a_.left_out[l + 1] = LeftOut::Nothing;
        return false;
      case FormRole::Place:
        if (place_fits(l, t)) {
          a_.at[l] = j;
          return from(l + 1, j + 1);
        }
        // "+ y" for "+ 2y": the sign is typed, the number left out.
        if (layout_.unit_coefficient[l] == 0 || a_.at[l - 1] == kNone || !tokens_match(t, f_[l + 1], false)) return false;
        a_.left_out[l] = LeftOut::Number;
        if (from(l + 1, j)) return true;
        a_.left_out[l] = LeftOut::Nothing;
        return false;
      case FormRole::Free:
        if (t.kind != TokenKind::Number) return false;
        a_.at[l] = j;
        return from(l + 1, j + 1);
      case FormRole::Moved:
        a_.at[l] = j;
        if (tokens_match(t, f_[l], false)) return from(l + 1, j + 1);
        if (!allow_moved_ || t.kind != TokenKind::Number) return false;
        a_.moved.push_back(l);
        if (from(l + 1, j + 1)) return true;
        a_.moved.pop_back();
        return false;
      case FormRole::Fixed:
        a_.at[l] = j;
        if (tokens_match(t, f_[l], l < mask_.size() && mask_[l] != 0)) return from(l + 1, j + 1);
        return layout_.initial[l] != 0 && written_at_zero(f_[l], j) && from(l + 1, j + 4);
    }
    return false;
  }

  // T(0) typed from j for the name T0.
  bool written_at_zero(const QuestionToken& name, size_t j) const {
    if (j + 3 >= q_.size() || name.text.size() < 2) return false;
    const std::string_view function(name.text.data(), name.text.size() - 1);
    return q_[j].kind == TokenKind::Word && q_[j].text == function && q_[j + 1].text == "(" &&
           q_[j + 2].kind == TokenKind::Number && q_[j + 2].text == "0" && q_[j + 3].text == ")";
  }

  const QuestionTokens& f_;
  const std::vector<uint8_t>& mask_;
  const FormLayout& layout_;
  std::span<const QuestionToken> q_;
  bool allow_moved_;
  Alignment a_;
};

// The sign typed before a signed slot's number: -1 for "-", else 1 (a sign
// typed with the number is in the number).
double typed_sign(const Alignment& a, std::span<const QuestionToken> q, size_t sign_position) {
  const size_t at = a.at[sign_position];
  return at != kNone && q[at].text == "-" ? -1.0 : 1.0;
}

// The stated text with each of its numbers as typed; a number typed as
// documented keeps the text's own writing.
std::string text_with_numbers(const SlotTextNumbers& slot, const Alignment& a, std::span<const QuestionToken> q,
                              const QuestionTokens& f) {
  std::string out;
  size_t from = 0;
  for (const TextNumber& n : slot.numbers) {
    const QuestionToken& typed = q[a.at[n.position]];
    bool merged = false;
    std::string sign;
    if (n.signed_place) {
      const size_t at = a.at[n.position - 1];
      merged = at == kNone;
      if (!merged) sign = q[at].text;
    }
    if (!merged && typed.text == f[n.position].text && (!n.signed_place || sign == f[n.position - 1].text)) continue;
    const size_t cut = n.sign_in_text ? n.sign_begin : n.begin;
    out.append(slot.text, from, cut - from);
    if (n.sign_in_text && !merged) {
      // The typed sign in the text's place, with the text's spacing after it.
      out += sign;
      out.append(slot.text, n.sign_begin + 1, n.begin - n.sign_begin - 1);
      out += typed.text;
    } else {
      out += sign == "-" ? negate_text(typed.text) : typed.text;
    }
    from = n.end;
  }
  out.append(slot.text, from, std::string::npos);
  return out;
}

// The value of a plain slot for the number x typed as `text`.
std::optional<InputValue> plain_value(const SlotPlain& kind, const std::string& text, double x) {
  if (std::isfinite(x) && (!kind.whole || kind.fractions)) {
    // A whole place of an input that takes fractions still reads a whole
    // number as one.
    InputValue stated = stated_number(text, x);
    if (!kind.whole || !std::holds_alternative<double>(stated)) return stated;
  }
  return number_value(x, kind.whole, kind.fractions);
}

std::optional<InputValue> read_slot(const FormSlot& slot, const Alignment& a, std::span<const QuestionToken> q,
                                    const QuestionTokens& f) {
  const size_t p = slot.position;
  return std::visit(
      [&](const auto& kind) -> std::optional<InputValue> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, SlotTextNumbers>) {
          return InputValue(text_with_numbers(kind, a, q, f));
        } else if constexpr (std::is_same_v<K, SlotSpan>) {
          std::span<const QuestionToken> typed = q.subspan(a.at[p], a.length[p]);
          std::span<const QuestionToken> documented(f.data() + p, kind.length);
          return InputValue(same_token_texts(typed, documented) ? kind.text : tokens_text(typed));
        } else if constexpr (std::is_same_v<K, SlotCoefficient>) {
          if (a.coefficient[p] == kNone) return input_value_from_json(kind.absent);
          return number_value(q[a.coefficient[p]].number, kind.whole, kind.fractions);
        } else {
          if constexpr (std::is_same_v<K, SlotPlain>) {
            if (a.left_out[p] == LeftOut::Term) return plain_value(kind, "0", 0.0);
            if (a.left_out[p] == LeftOut::Number) {
              const double sign = typed_sign(a, q, p - 1);
              return plain_value(kind, sign < 0 ? "-1" : "1", sign);
            }
          }
          const QuestionToken& t = q[a.at[p]];
          const double sign = slot.signed_place ? typed_sign(a, q, p - 1) : 1.0;
          // A number of a real input reaches the capability as typed (its
          // sign put on its text), so the exact sign tests read the digits.
          const std::string signed_text = sign < 0 ? negate_text(t.text) : t.text;
          if constexpr (std::is_same_v<K, SlotPlain>) {
            return plain_value(kind, signed_text, sign * t.number);
          } else if constexpr (std::is_same_v<K, SlotPercent>) {
            return stated_percent(signed_text);
          } else if constexpr (std::is_same_v<K, SlotQuantity>) {
            std::string s = kind.negated ? negate_text(t.text) : t.text;
            if (!kind.unit.empty()) s += " " + kind.unit;
            return InputValue(std::move(s));
          } else if constexpr (std::is_same_v<K, SlotConverted>) {
            UnitResult unit = read_quantity(kind.unit);
            if (!unit.ok()) return std::nullopt;
            return InputValue(sign * t.number * unit->scale + unit->offset);
          } else if constexpr (std::is_same_v<K, SlotElement>) {
            std::optional<JsonValue> list = read_list_literal(t.text);
            if (!list || !list->is_array() || list->items().size() <= kind.index) return std::nullopt;
            const JsonValue& e = list->items()[kind.index];
            if (!e.is_number()) return std::nullopt;
            return number_value(json_number_or_nan(e), kind.whole, false);
          } else if constexpr (std::is_same_v<K, SlotList>) {
            std::optional<JsonValue> list = read_list_literal(t.text);
            if (!list || f[p].kind != TokenKind::Group) return std::nullopt;
            std::optional<JsonValue> stated = read_list_literal(f[p].text);
            if (!stated || list_depth(*list) != list_depth(*stated)) return std::nullopt;
            return InputValue(std::move(*list));
          } else {
            std::optional<JsonValue> list = read_list_literal(t.text);
            std::optional<JsonValue> stated = read_list_literal(f[p].text);
            if (!list || !stated || list_depth(*list) != list_depth(*stated)) return std::nullopt;
            std::string inner = t.text.size() >= 2 ? t.text.substr(1, t.text.size() - 2) : std::string();
            // The brackets are characters of one byte ("[", "(", "]", ")").
            if (kind.bracketed) inner = "[" + inner + "]";
            return InputValue(std::move(inner));
          }
        }
      },
      slot.kind);
}

// The values of the inputs, in their order, but those named in `leave_out`.
std::optional<GivenInputs> read_inputs(const DocumentedForm& form, const Alignment& a,
                                       std::span<const QuestionToken> q, const std::set<std::string>& leave_out) {
  GivenInputs out;
  out.reserve(form.inputs.size());
  for (const auto& [name, input] : form.inputs) {
    if (leave_out.count(name) != 0) continue;
    if (const JsonValue* fixed = std::get_if<JsonValue>(&input)) {
      out.emplace_back(name, input_value_from_json(*fixed));
      continue;
    }
    std::optional<InputValue> value = read_slot(std::get<FormSlot>(input), a, q, form.tokens);
    if (!value) return std::nullopt;
    out.emplace_back(name, std::move(*value));
  }
  return out;
}

// The point a moved condition names: "y(1) names the point 1", as the reader
// says of a point no input holds.
std::string moved_doubt(const QuestionTokens& f, size_t l, const QuestionToken& typed) {
  const std::string& x = typed.text;
  if (l >= 2 && l + 1 < f.size() && f[l - 1].text == "(" && f[l + 1].text == ")") {
    size_t w = l - 2;
    while (w > 0 && f[w].kind == TokenKind::Symbol && f[w].text == "'") --w;
    if (f[w].kind == TokenKind::Word) {
      std::string name = f[w].text;
      for (size_t k = w + 1; k + 1 < l; ++k) name += "'";
      return name + "(" + x + ") names the point " + x + ", which no input of this capability holds";
    }
  }
  return "the value " + x + " is read by no input of this capability";
}

}  // namespace

FormLayout layout_of(const DocumentedForm& form) {
  const size_t n = form.tokens.size();
  FormLayout layout;
  layout.role.assign(n, FormRole::Fixed);
  layout.span.assign(n, 0);
  layout.coefficient.assign(n, 0);
  layout.initial.assign(n, 0);
  layout.term.assign(n, 0);
  layout.unit_coefficient.assign(n, 0);
  for (size_t position : form.initial_names) {
    if (position >= n) continue;
    layout.initial[position] = 1;
    layout.varies = true;
  }
  for (const auto& [position, names] : form.moved_points)
    if (position < n) layout.role[position] = FormRole::Moved;
  for (size_t position : form.free_numbers)
    if (position < n) layout.role[position] = FormRole::Free;
  for (const auto& [name, input] : form.inputs) {
    const FormSlot* slot = std::get_if<FormSlot>(&input);
    if (slot == nullptr) continue;
    if (const SlotTextNumbers* text = std::get_if<SlotTextNumbers>(&slot->kind)) {
      for (const TextNumber& number : text->numbers) mark_place(layout, number.position, number.signed_place);
    } else if (const SlotSpan* span = std::get_if<SlotSpan>(&slot->kind)) {
      if (slot->position < n && span->length > 0 && slot->position + span->length <= n) {
        layout.role[slot->position] = FormRole::Span;
        layout.span[slot->position] = span->length;
        layout.varies = true;
      }
    } else if (std::holds_alternative<SlotCoefficient>(slot->kind)) {
      if (slot->position < n) layout.coefficient[slot->position] = 1;
      layout.varies = true;
    } else {
      mark_place(layout, slot->position, slot->signed_place);
      if (const SlotElement* e = std::get_if<SlotElement>(&slot->kind)) layout.elements[slot->position].push_back(e->index);
      if (slot->signed_place && std::holds_alternative<SlotPlain>(slot->kind)) mark_term(layout, form.tokens, slot->position);
    }
  }
  return layout;
}

std::pair<size_t, size_t> trim_question_tokens(const QuestionTokens& tokens) {
  size_t first = 0;
  bool matched = true;
  while (matched) {
    matched = false;
    for (const std::vector<std::string_view>& phrase : kTrimPhrases) {
      const size_t n = phrase.size();
      // A phrase is never stripped when it would leave nothing.
      if (tokens.size() - first <= n) continue;
      bool all = true;
      for (size_t k = 0; k < n && all; ++k)
        all = tokens[first + k].kind == TokenKind::Word && tokens[first + k].lower == phrase[k];
      if (all) {
        first += n;
        matched = true;
        break;
      }
    }
  }
  size_t end = tokens.size();
  while (end > first && is_trailing_mark(tokens[end - 1])) --end;
  return {first, end};
}

bool looks_like_symbol(const QuestionToken& token) {
  if (token.kind != TokenKind::Word || is_stop_word(token.lower)) return false;
  std::vector<char32_t> chars = utf8_scalars(token.text);
  if (chars.size() < 3) return true;
  // Three or more letters, all capitals: an ordinary word set in capitals
  // (SOLVE, BRUSSELATOR), not a name whose case matters. Shorter ones such as
  // RK4 and ΔT stay names.
  size_t letters = 0;
  bool lower_case_letter = false;
  for (char32_t c : chars) {
    if (!uchar_is_alphabetic(c)) continue;
    ++letters;
    if (!uchar_is_uppercase(c)) lower_case_letter = true;
  }
  if (letters >= 3 && !lower_case_letter) return false;
  for (size_t i = 1; i < chars.size(); ++i)
    if (uchar_is_uppercase(chars[i])) return true;
  return false;
}

std::string strip_whitespace(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> c = utf8_decode(text, pos);
    size_t len = c ? c->len : 1;
    if (!c || !uchar_is_white_space(c->cp)) out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::optional<GivenInputs> match_documented_template(const DocumentedForm& form, std::span<const QuestionToken> q) {
  std::optional<Alignment> a = Aligner(form, q, false).run();
  if (!a) return std::nullopt;
  return read_inputs(form, *a, q, {});
}

std::optional<MovedConditionMatch> match_moved_condition(const DocumentedForm& form, std::span<const QuestionToken> q) {
  if (form.moved_points.empty()) return std::nullopt;
  std::optional<Alignment> a = Aligner(form, q, true).run();
  if (!a || a->moved.empty()) return std::nullopt;
  std::set<std::string> unread;
  MovedConditionMatch out;
  for (size_t l : a->moved) {
    for (const auto& [position, names] : form.moved_points)
      if (position == l) unread.insert(names.begin(), names.end());
    out.doubts.push_back(moved_doubt(form.tokens, l, q[a->at[l]]));
  }
  std::optional<GivenInputs> inputs = read_inputs(form, *a, q, unread);
  if (!inputs) return std::nullopt;
  out.inputs = std::move(*inputs);
  for (const auto& [name, input] : form.inputs)
    if (unread.count(name) != 0) out.unread.push_back(name);
  return out;
}

}  // namespace vq
