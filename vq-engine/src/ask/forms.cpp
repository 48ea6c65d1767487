#include "ask/forms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ask/values.h"
#include "base/numtext.h"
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
constexpr size_t kMaxChecks = 32;

bool is_trailing_mark(const QuestionToken& t) {
  return t.kind == TokenKind::Symbol && (t.text == "." || t.text == "?" || t.text == "!");
}

std::optional<int64_t> whole_number(double x) {
  if (!std::isfinite(x) || x != std::trunc(x) || std::fabs(x) > kMaxWholeSlot) return std::nullopt;
  return static_cast<int64_t>(x);
}

std::optional<InputValue> number_value(double x, bool whole) {
  if (!std::isfinite(x)) return std::nullopt;
  if (!whole) return InputValue(x);
  std::optional<int64_t> n = whole_number(x);
  if (!n) return std::nullopt;
  return InputValue(*n);
}

// A stated number written as an integer: an optional sign and digits only,
// within 64 bits.
bool written_whole(const JsonValue& v) {
  return v.is_number() && parse_decimal_int64(v.number_text()).status == IntTextStatus::Ok;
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

// Element slots at one position: their indexes.
struct SlotsAt {
  bool any = false;
  std::vector<uint64_t> elements;
};

std::optional<InputValue> read_slot(const FormSlot& slot, const QuestionToken& t, const QuestionToken& documented) {
  return std::visit(
      [&](const auto& kind) -> std::optional<InputValue> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, SlotPlain>) {
          if (!kind.whole && std::isfinite(t.number)) return stated_number(t.text, t.number);
          return number_value(t.number, kind.whole);
        } else if constexpr (std::is_same_v<K, SlotPercent>) {
          return stated_percent(t.text);
        } else if constexpr (std::is_same_v<K, SlotQuantity>) {
          std::string s = kind.negated ? negate_text(t.text) : t.text;
          if (!kind.unit.empty()) s += " " + kind.unit;
          return InputValue(std::move(s));
        } else if constexpr (std::is_same_v<K, SlotConverted>) {
          UnitResult unit = read_quantity(kind.unit);
          if (!unit.ok()) return std::nullopt;
          return InputValue(t.number * unit->scale + unit->offset);
        } else if constexpr (std::is_same_v<K, SlotElement>) {
          std::optional<JsonValue> list = read_list_literal(t.text);
          if (!list || !list->is_array() || list->items().size() <= kind.index) return std::nullopt;
          const JsonValue& e = list->items()[kind.index];
          if (!e.is_number()) return std::nullopt;
          return number_value(json_number_or_nan(e), kind.whole);
        } else if constexpr (std::is_same_v<K, SlotList>) {
          std::optional<JsonValue> list = read_list_literal(t.text);
          if (!list || documented.kind != TokenKind::Group) return std::nullopt;
          std::optional<JsonValue> stated = read_list_literal(documented.text);
          if (!stated || list_depth(*list) != list_depth(*stated)) return std::nullopt;
          return InputValue(std::move(*list));
        } else {
          std::optional<JsonValue> list = read_list_literal(t.text);
          std::optional<JsonValue> stated = read_list_literal(documented.text);
          if (!list || !stated || list_depth(*list) != list_depth(*stated)) return std::nullopt;
          std::string inner = t.text.size() >= 2 ? t.text.substr(1, t.text.size() - 2) : std::string();
          // The brackets are characters of one byte ("[", "(", "]", ")").
          if (kind.bracketed) inner = "[" + inner + "]";
          return InputValue(std::move(inner));
        }
      },
      slot.kind);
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

bool tokens_match(const QuestionToken& typed, const QuestionToken& documented, bool unit_token) {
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

// ---- Reading a documented question ----

struct SlotCandidate {
  std::string name;
  size_t position = 0;
  std::optional<uint64_t> element;
  SlotKind kind;
};

struct KeptSlot {
  std::string name;
  FormSlot slot;
};

bool follows_caret(const QuestionTokens& tokens, size_t p) { return p > 0 && tokens[p - 1].text == "^"; }

const KindSpec* find_kind(const Pack& pack, const std::string& name) {
  auto it = pack.kinds.find(name);
  return it == pack.kinds.end() ? nullptr : &it->second;
}

const RelationSymbol* find_symbol(const RelationSpec& relation, std::string_view name) {
  for (const RelationSymbol& s : relation.symbols)
    if (s.name == name) return &s;
  return nullptr;
}

void procedure_number_candidates(const QuestionTokens& tokens, size_t p, const std::string& name,
                                 const JsonValue& value, std::vector<SlotCandidate>& out) {
  const double t = tokens[p].number;
  if (value.is_number()) {
    double v = json_number_or_nan(value);
    if (!std::isfinite(v)) return;
    if (close(v, t)) {
      out.push_back({name, p, std::nullopt, SlotPlain{written_whole(value)}});
    } else if (p + 1 < tokens.size() && tokens[p + 1].text == "%" && close(v, t / 100)) {
      out.push_back({name, p, std::nullopt, SlotPercent{}});
    } else if (std::optional<UnitReading> u = read_unit_after(tokens, p);
               u && close(v, t * u->unit.scale + u->unit.offset)) {
      out.push_back({name, p, std::nullopt, SlotConverted{u->text}});
    }
    return;
  }
  if (!value.is_string()) return;
  const std::string& s = value.as_string();
  QuestionTokens stated = tokenize_question(s);
  if (stated.empty() || stated[0].kind != TokenKind::Number || !close(stated[0].number, t)) return;
  std::string_view trimmed = trim_white_space(s);
  if (trimmed.substr(0, stated[0].text.size()) != stated[0].text) return;
  std::string_view rest = trim_white_space(trimmed.substr(stated[0].text.size()));
  if (rest.empty()) return;
  std::optional<UnitReading> u = read_unit_after(tokens, p);
  if (u && u->text == rest) out.push_back({name, p, std::nullopt, SlotQuantity{std::string(rest), false}});
}

void procedure_group_candidates(const QuestionTokens& tokens, size_t p, const std::string& name,
                                const JsonValue& value, std::vector<SlotCandidate>& out) {
  std::optional<JsonValue> list = read_list_literal(tokens[p].text);
  if (!list) return;
  if (value.is_array()) {
    if (lists_agree(*list, value)) out.push_back({name, p, std::nullopt, SlotList{}});
  } else if (value.is_string()) {
    std::string_view s = trim_white_space(value.as_string());
    bool bracketed = !s.empty() && s.front() == '[';
    std::optional<JsonValue> stated = bracketed ? read_list_literal(s) : read_list_literal("[" + std::string(s) + "]");
    if (stated && lists_agree(*list, *stated)) out.push_back({name, p, std::nullopt, SlotListText{bracketed}});
  } else if (value.is_number()) {
    double v = json_number_or_nan(value);
    if (!std::isfinite(v)) return;
    for (size_t i = 0; i < list->items().size(); ++i) {
      double e = json_number_or_nan(list->items()[i]);
      if (std::isfinite(e) && close(e, v)) out.push_back({name, p, i, SlotElement{i, written_whole(value)}});
    }
  }
}

void relation_number_candidates(const Pack& pack, const RelationSpec& relation, const QuestionTokens& tokens,
                                size_t p, const std::string& name, const JsonValue& value,
                                std::vector<SlotCandidate>& out) {
  const RelationSymbol* symbol = find_symbol(relation, name);
  const KindSpec* kind = symbol != nullptr ? find_kind(pack, symbol->kind) : nullptr;
  if (kind == nullptr) return;
  const JsonValue* si_value = value.is_object() ? value.find("si") : nullptr;
  double si = si_value != nullptr ? json_number_or_nan(*si_value) : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(si)) return;
  const double t = tokens[p].number;
  double x = t;
  std::string unit_text;
  std::optional<UnitReading> u = read_unit_after(tokens, p);
  if (u && same_dimension(u->unit.dims, kind->dim)) {
    x = t * u->unit.scale + (kind->difference ? 0.0 : u->unit.offset);
    unit_text = u->text;
  } else if (!is_dimensionless(kind->dim)) {
    return;
  }
  if (close(x, si)) {
    out.push_back({name, p, std::nullopt, SlotQuantity{unit_text, false}});
  } else if (close(-x, si)) {
    out.push_back({name, p, std::nullopt, SlotQuantity{unit_text, true}});
  }
}

bool same_place(const SlotCandidate& a, const SlotCandidate& b) {
  return a.position == b.position && (!a.element || !b.element || *a.element == *b.element);
}

// Candidates that say unambiguously which input a value of the question
// carries: alone at their place, alone for their input, and a token written
// only once in the question.
std::vector<KeptSlot> unambiguous_slots(const std::vector<SlotCandidate>& candidates, const QuestionTokens& tokens) {
  std::vector<KeptSlot> kept;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const SlotCandidate& c = candidates[i];
    bool alone = true;
    for (size_t j = 0; j < candidates.size() && alone; ++j) {
      if (j == i) continue;
      if (same_place(c, candidates[j]) || candidates[j].name == c.name) alone = false;
    }
    if (!alone) continue;
    const QuestionToken& at = tokens[c.position];
    for (size_t p = 0; p < tokens.size() && alone; ++p) {
      if (p == c.position || follows_caret(tokens, p)) continue;
      if (tokens[p].kind == at.kind && tokens[p].lower == at.lower) alone = false;
    }
    if (alone) kept.push_back({c.name, FormSlot{c.kind, c.position}});
  }
  return kept;
}

const JsonValue* member(const JsonValue& object, std::string_view name) { return object.find(name); }

// The value a check reads at a slot, in the form its "inputs" state it.
std::optional<JsonValue> check_slot_value(const Pack& pack, const RelationSpec* relation, const std::string& key,
                                          const QuestionTokens& check_tokens, const KeptSlot& slot) {
  DocumentedForm single;
  single.tokens = check_tokens;
  single.unit_mask.assign(check_tokens.size(), 0);
  single.outcome = "SOLVED";
  single.key = key;
  single.inputs.emplace_back(slot.name, slot.slot);
  std::optional<GivenInputs> read = match_documented_template(single, check_tokens);
  if (!read || read->empty()) return std::nullopt;
  const InputValue& value = read->front().second;
  if (relation != nullptr) {
    const RelationSymbol* symbol = find_symbol(*relation, slot.name);
    const KindSpec* kind = symbol != nullptr ? find_kind(pack, symbol->kind) : nullptr;
    if (kind != nullptr) {
      if (input_tag(value) != InputTag::Text) return std::nullopt;
      QuestionTokens text = tokenize_question(std::get<std::string>(value));
      if (text.empty() || text[0].kind != TokenKind::Number) return std::nullopt;
      double x = text[0].number;
      if (std::optional<UnitReading> u = read_unit_after(text, 0))
        x = x * u->unit.scale + (kind->difference ? 0.0 : u->unit.offset);
      return JsonValue(JsonObject{{"si", json_number_from_double(x)}});
    }
  }
  return input_value_to_json(value);
}

}  // namespace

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
  const QuestionTokens& f = form.tokens;
  if (q.size() != f.size()) return std::nullopt;
  std::map<size_t, SlotsAt> slots;
  for (const auto& [name, input] : form.inputs) {
    if (const FormSlot* slot = std::get_if<FormSlot>(&input)) {
      SlotsAt& at = slots[slot->position];
      at.any = true;
      if (const SlotElement* e = std::get_if<SlotElement>(&slot->kind)) at.elements.push_back(e->index);
    }
  }
  for (size_t l = 0; l < f.size(); ++l) {
    auto it = slots.find(l);
    if (it != slots.end()) {
      if (q[l].kind != f[l].kind) return std::nullopt;
      if (!it->second.elements.empty() && !element_slots_agree(q[l], f[l], it->second.elements)) return std::nullopt;
      continue;
    }
    bool unit_token = l < form.unit_mask.size() && form.unit_mask[l] != 0;
    if (!tokens_match(q[l], f[l], unit_token)) return std::nullopt;
  }
  GivenInputs out;
  out.reserve(form.inputs.size());
  for (const auto& [name, input] : form.inputs) {
    if (const JsonValue* fixed = std::get_if<JsonValue>(&input)) {
      out.emplace_back(name, input_value_from_json(*fixed));
      continue;
    }
    const FormSlot& slot = std::get<FormSlot>(input);
    if (slot.position >= q.size()) return std::nullopt;
    std::optional<InputValue> value = read_slot(slot, q[slot.position], f[slot.position]);
    if (!value) return std::nullopt;
    out.emplace_back(name, std::move(*value));
  }
  return out;
}

std::optional<DocumentedForm> read_documented_form(const Pack& pack, const JsonValue& entry) {
  const JsonValue* q = member(entry, "q");
  if (q == nullptr || !q->is_string()) return std::nullopt;
  QuestionTokens all = tokenize_question(q->as_string());
  auto [first, end] = trim_question_tokens(all);
  DocumentedForm form;
  form.tokens.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(end));
  const QuestionTokens& tokens = form.tokens;
  const size_t n = tokens.size();
  form.unit_mask.assign(n, 0);
  const JsonValue* outcome = member(entry, "outcome");
  form.outcome = outcome != nullptr && outcome->is_string() ? outcome->as_string() : std::string();
  if (form.outcome != "SOLVED") return form;

  const JsonValue* key = member(entry, "key");
  if (key == nullptr || !key->is_string() || key->as_string().empty()) return std::nullopt;
  const JsonValue* inputs = member(entry, "inputs");
  if (inputs == nullptr || !inputs->is_object()) return std::nullopt;
  form.key = key->as_string();
  const RelationSpec* relation = find_capability(pack.relations, form.key);

  // Which numbers and lists of the question carry which input values.
  std::vector<SlotCandidate> candidates;
  for (size_t p = 0; p < n; ++p) {
    const QuestionToken& t = tokens[p];
    if ((t.kind != TokenKind::Number && t.kind != TokenKind::Group) || follows_caret(tokens, p)) continue;
    for (const JsonMember& input : inputs->members()) {
      if (relation != nullptr) {
        if (t.kind == TokenKind::Number)
          relation_number_candidates(pack, *relation, tokens, p, input.name, input.value, candidates);
      } else if (t.kind == TokenKind::Number) {
        procedure_number_candidates(tokens, p, input.name, input.value, candidates);
      } else {
        procedure_group_candidates(tokens, p, input.name, input.value, candidates);
      }
    }
  }
  std::vector<KeptSlot> kept = unambiguous_slots(candidates, tokens);

  // Only the slots that a check changing exactly that place confirms stay.
  const JsonValue* checks = member(entry, "checks");
  if (checks != nullptr && checks->is_array()) {
    std::set<std::string> confirmed;
    std::set<std::string> refuted;
    size_t looked = 0;
    for (const JsonValue& check : checks->items()) {
      if (looked++ == kMaxChecks) break;
      const JsonValue* check_q = member(check, "q");
      const JsonValue* check_inputs = member(check, "inputs");
      if (check_q == nullptr || !check_q->is_string() || check_inputs == nullptr || !check_inputs->is_object()) continue;
      QuestionTokens check_all = tokenize_question(check_q->as_string());
      auto [cf, ce] = trim_question_tokens(check_all);
      QuestionTokens check_tokens(check_all.begin() + static_cast<std::ptrdiff_t>(cf),
                                  check_all.begin() + static_cast<std::ptrdiff_t>(ce));
      if (check_tokens.size() != n) continue;
      size_t differing = 0;
      size_t d = 0;
      for (size_t i = 0; i < n; ++i) {
        if (check_tokens[i].text != tokens[i].text) {
          ++differing;
          d = i;
        }
      }
      if (differing != 1) continue;
      std::vector<const KeptSlot*> at_d;
      for (const KeptSlot& s : kept)
        if (s.slot.position == d) at_d.push_back(&s);
      if (at_d.empty()) continue;
      std::set<std::string> changed;
      for (const JsonMember& input : inputs->members()) {
        const JsonValue* v = member(*check_inputs, input.name);
        if (v == nullptr || !json_values_agree(input.value, *v, relation != nullptr)) changed.insert(input.name);
      }
      for (const JsonMember& input : check_inputs->members())
        if (member(*inputs, input.name) == nullptr) changed.insert(input.name);
      bool confirms = at_d.size() == changed.size();
      for (size_t i = 0; i < at_d.size() && confirms; ++i) {
        const KeptSlot& s = *at_d[i];
        if (changed.count(s.name) == 0) {
          confirms = false;
          break;
        }
        std::optional<JsonValue> read = check_slot_value(pack, relation, form.key, check_tokens, s);
        const JsonValue* stated = member(*check_inputs, s.name);
        confirms = read && stated != nullptr && json_values_agree(*read, *stated, relation != nullptr);
      }
      for (const KeptSlot* s : at_d) (confirms ? confirmed : refuted).insert(s->name);
    }
    std::erase_if(kept, [&](const KeptSlot& s) { return confirmed.count(s.name) == 0 || refuted.count(s.name) != 0; });
  }

  for (const JsonMember& input : inputs->members()) {
    auto slot = std::find_if(kept.begin(), kept.end(), [&](const KeptSlot& s) { return s.name == input.name; });
    if (slot != kept.end()) {
      std::string_view unit;
      if (const SlotQuantity* quantity = std::get_if<SlotQuantity>(&slot->slot.kind)) unit = quantity->unit;
      if (const SlotConverted* converted = std::get_if<SlotConverted>(&slot->slot.kind)) unit = converted->unit;
      if (!unit.empty()) {
        if (std::optional<UnitReading> u = read_unit_after(tokens, slot->slot.position))
          for (size_t k = 1; k <= u->tokens && slot->slot.position + k < n; ++k) form.unit_mask[slot->slot.position + k] = 1;
      }
      form.inputs.emplace_back(input.name, slot->slot);
      continue;
    }
    if (relation != nullptr) {
      const JsonValue* si = input.value.is_object() ? input.value.find("si") : nullptr;
      if (si == nullptr || !std::isfinite(json_number_or_nan(*si))) return std::nullopt;
      form.inputs.emplace_back(input.name, *si);
    } else {
      form.inputs.emplace_back(input.name, input.value);
    }
  }
  const JsonValue* target = member(entry, "target");
  if (target != nullptr && target->is_string()) form.target = target->as_string();
  return form;
}

}  // namespace vq
