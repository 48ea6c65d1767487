// Reading a documented question into a DocumentedForm: its places, from what
// its checks change in it and which input changes with it; the inputs it names
// by their symbol; and, without checks, the numbers that carry one input's
// value unambiguously.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ask/form_tokens.h"
#include "ask/forms.h"
#include "ask/values.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {

namespace {

constexpr size_t kMaxChecks = 32;

// A stated number written as an integer: an optional sign and digits only,
// within 64 bits.
bool written_whole(const JsonValue& v) {
  return v.is_number() && parse_decimal_int64(v.number_text()).status == IntTextStatus::Ok;
}

// The bytes of each token in the text it was read from, where every token
// stands as written (no character the tokenizer replaces); absent otherwise.
std::optional<std::vector<std::pair<size_t, size_t>>> token_bytes(std::string_view text, const QuestionTokens& tokens) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t pos = 0;
  for (const QuestionToken& t : tokens) {
    while (pos < text.size()) {
      std::optional<Utf8Scalar> c = utf8_decode(text, pos);
      if (!c || !uchar_is_white_space(c->cp)) break;
      pos += c->len;
    }
    if (text.substr(pos, t.text.size()) != t.text) return std::nullopt;
    out.emplace_back(pos, pos + t.text.size());
    pos += t.text.size();
  }
  return out;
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

const JsonValue* member(const JsonValue& object, std::string_view name) { return object.find(name); }

QuestionTokens trimmed_tokens(std::string_view text) {
  QuestionTokens all = tokenize_question(text);
  auto [first, end] = trim_question_tokens(all);
  return QuestionTokens(all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(end));
}

// What one documented question is read with: the entry, the capability's
// kind of form and which of its inputs take only whole numbers.
struct FormContext {
  const Pack& pack;
  const RelationSpec* relation = nullptr;
  const ProcedureSpec* procedure = nullptr;
  std::string key;
  const QuestionTokens& tokens;
  const JsonValue& inputs;

  // Whether a whole stated number's slot also reads a fraction: an input
  // that is not counted in whole numbers (a step count is).
  bool fractions(std::string_view name) const {
    if (procedure == nullptr) return false;
    for (const InputSpec& in : procedure->inputs)
      if (in.symbol == name) return in.type != "integer";
    return false;
  }
};

// The kinds of slot through which the number t (the token at p, with its sign
// where the slot is signed) gives the stated value.
void procedure_number_kinds(const FormContext& cx, size_t p, double t, const std::string& name, const JsonValue& value,
                            std::vector<SlotKind>& out) {
  const QuestionTokens& tokens = cx.tokens;
  if (value.is_number()) {
    double v = json_number_or_nan(value);
    if (!std::isfinite(v)) return;
    if (close(v, t)) {
      const bool whole = written_whole(value);
      out.push_back(SlotPlain{whole, whole && cx.fractions(name)});
    } else if (p + 1 < tokens.size() && tokens[p + 1].text == "%" && close(v, t / 100)) {
      out.push_back(SlotPercent{});
    } else if (std::optional<UnitReading> u = read_unit_after(tokens, p);
               u && close(v, t * u->unit.scale + u->unit.offset)) {
      out.push_back(SlotConverted{u->text});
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
  if (u && u->text == rest) out.push_back(SlotQuantity{std::string(rest), false});
}

void procedure_number_candidates(const FormContext& cx, size_t p, const std::string& name, const JsonValue& value,
                                 std::vector<SlotCandidate>& out) {
  std::vector<SlotKind> kinds;
  procedure_number_kinds(cx, p, cx.tokens[p].number, name, value, kinds);
  for (SlotKind& kind : kinds) out.push_back({name, p, std::nullopt, std::move(kind)});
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

void relation_number_candidates(const FormContext& cx, size_t p, const std::string& name, const JsonValue& value,
                                std::vector<SlotCandidate>& out) {
  const RelationSymbol* symbol = find_symbol(*cx.relation, name);
  const KindSpec* kind = symbol != nullptr ? find_kind(cx.pack, symbol->kind) : nullptr;
  if (kind == nullptr) return;
  const JsonValue* si_value = value.is_object() ? value.find("si") : nullptr;
  double si = si_value != nullptr ? json_number_or_nan(*si_value) : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(si)) return;
  const double t = cx.tokens[p].number;
  double x = t;
  std::string unit_text;
  std::optional<UnitReading> u = read_unit_after(cx.tokens, p);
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

// Every slot the value of one input may have at the number or list at p.
std::vector<SlotCandidate> candidates_at(const FormContext& cx, size_t p, const std::string& name,
                                         const JsonValue& value) {
  std::vector<SlotCandidate> out;
  const QuestionToken& t = cx.tokens[p];
  if (cx.relation != nullptr) {
    if (t.kind == TokenKind::Number) relation_number_candidates(cx, p, name, value, out);
  } else if (t.kind == TokenKind::Number) {
    procedure_number_candidates(cx, p, name, value, out);
  } else if (t.kind == TokenKind::Group) {
    procedure_group_candidates(cx.tokens, p, name, value, out);
  }
  return out;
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

// The value a question reads through one slot of the documented question, in
// the form the document states values (for a relation form, {"si": x}).
std::optional<JsonValue> read_through(const FormContext& cx, const QuestionTokens& question, const KeptSlot& slot) {
  DocumentedForm single;
  single.tokens = cx.tokens;
  single.unit_mask.assign(cx.tokens.size(), 0);
  single.outcome = "SOLVED";
  single.key = cx.key;
  single.inputs.emplace_back(slot.name, slot.slot);
  single.layout = layout_of(single);
  std::optional<GivenInputs> read = match_documented_template(single, question);
  if (!read || read->empty()) return std::nullopt;
  const InputValue& value = read->front().second;
  if (cx.relation != nullptr) {
    const RelationSymbol* symbol = find_symbol(*cx.relation, slot.name);
    const KindSpec* kind = symbol != nullptr ? find_kind(cx.pack, symbol->kind) : nullptr;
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

// Whether the slot reads the documented question as its own value and the
// check as the check's value.
bool slot_reads(const FormContext& cx, const KeptSlot& slot, const QuestionTokens& check, const JsonValue& stated,
                const JsonValue& check_stated) {
  const bool relation = cx.relation != nullptr;
  std::optional<JsonValue> own = read_through(cx, cx.tokens, slot);
  if (!own || !json_values_agree(*own, stated, relation)) return false;
  std::optional<JsonValue> read = read_through(cx, check, slot);
  return read && json_values_agree(*read, check_stated, relation);
}

// The number at position d of the question, changed by a check, as one of the
// numbers of the stated text: the one token of the text that the check's text
// changes, equal to the question's number (with its sign, for a signed place).
std::optional<SlotTextNumbers> text_number_slot(const FormContext& cx, size_t d, const std::string& text,
                                                const std::string& check_text) {
  const QuestionTokens own = tokenize_question(text);
  const QuestionTokens changed = tokenize_question(check_text);
  if (own.size() != changed.size()) return std::nullopt;
  size_t k = kNone;
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i].text == changed[i].text) continue;
    if (k != kNone) return std::nullopt;
    k = i;
  }
  if (k == kNone || own[k].kind != TokenKind::Number || changed[k].kind != TokenKind::Number) return std::nullopt;
  std::optional<std::vector<std::pair<size_t, size_t>>> bytes = token_bytes(text, own);
  if (!bytes) return std::nullopt;
  const QuestionToken& number = cx.tokens[d];
  TextNumber n;
  n.position = d;
  n.begin = (*bytes)[k].first;
  n.end = (*bytes)[k].second;
  if (d > 0 && is_sign_token(cx.tokens[d - 1])) {
    const QuestionToken& sign = cx.tokens[d - 1];
    if (k > 0 && own[k - 1].kind == TokenKind::Symbol && own[k - 1].text == sign.text &&
        close(own[k].number, number.number)) {
      n.signed_place = n.sign_in_text = true;
      n.sign_begin = (*bytes)[k - 1].first;
    } else if (close(own[k].number, (sign.text == "-" ? -1.0 : 1.0) * number.number)) {
      n.signed_place = true;
    }
  }
  if (!n.signed_place && !close(own[k].number, number.number)) return std::nullopt;
  return SlotTextNumbers{text, {n}};
}

// How the documented question's tokens [first, end) stand in a check's
// tokens [first, check_end): everything before and after is written alike.
struct Change {
  size_t first = 0;
  size_t end = 0;
  size_t check_end = 0;
};

Change change_between(const QuestionTokens& f, const QuestionTokens& c) {
  size_t first = 0;
  while (first < f.size() && first < c.size() && f[first].text == c[first].text) ++first;
  size_t same_end = 0;
  while (same_end < f.size() - first && same_end < c.size() - first &&
         f[f.size() - 1 - same_end].text == c[c.size() - 1 - same_end].text)
    ++same_end;
  return {first, f.size() - same_end, c.size() - same_end};
}

// What the checks of a documented question show about its places.
struct Evidence {
  std::vector<KeptSlot> places;
  std::set<std::pair<size_t, std::string>> refuted;
  std::set<size_t> refuted_positions;
  std::set<size_t> free_numbers;
  std::map<size_t, std::set<std::string>> moved;
  std::set<std::string> spoken_of;  // inputs some check changes or leaves out
};

// The one-number change at d of a check that changes the one input `name`:
// the slot of the question's number there that reads both the documented
// question and the check as they state, if any.
std::optional<KeptSlot> number_place(const FormContext& cx, const QuestionTokens& check, size_t d,
                                     const std::string& name, const JsonValue& stated, const JsonValue& check_stated) {
  std::vector<KeptSlot> tried;
  const QuestionToken& t = cx.tokens[d];
  const bool sign_before = d > 0 && is_sign_token(cx.tokens[d - 1]);
  if (cx.relation == nullptr && t.kind == TokenKind::Number) {
    // A sign before the number belongs to it where the value has it: y' + 3 y
    // states a = 3 and t^2 y'' + 2t y' - 6y states c = -6.
    if (sign_before) {
      std::vector<SlotKind> kinds;
      procedure_number_kinds(cx, d, (cx.tokens[d - 1].text == "-" ? -1.0 : 1.0) * t.number, name, stated, kinds);
      for (SlotKind& kind : kinds)
        if (!std::holds_alternative<SlotQuantity>(kind)) tried.push_back({name, FormSlot{std::move(kind), d, true}});
    }
    for (SlotCandidate& c : candidates_at(cx, d, name, stated)) tried.push_back({name, FormSlot{std::move(c.kind), d}});
    if (stated.is_string() && check_stated.is_string())
      if (std::optional<SlotTextNumbers> text = text_number_slot(cx, d, stated.as_string(), check_stated.as_string()))
        tried.push_back({name, FormSlot{std::move(*text), d}});
  } else {
    for (SlotCandidate& c : candidates_at(cx, d, name, stated)) tried.push_back({name, FormSlot{std::move(c.kind), d}});
  }
  for (KeptSlot& slot : tried)
    if (slot_reads(cx, slot, check, stated, check_stated)) return std::move(slot);
  return std::nullopt;
}

// A coefficient the check writes before the token at i where the documented
// question leaves it out ("2y''" for "y''"): the stated value must be 1.
std::optional<KeptSlot> coefficient_place(const FormContext& cx, const QuestionTokens& check, size_t i,
                                          const std::string& name, const JsonValue& stated,
                                          const JsonValue& check_stated) {
  if (i >= cx.tokens.size() || cx.tokens[i].kind != TokenKind::Word || check[i].kind != TokenKind::Number) return std::nullopt;
  if (cx.relation != nullptr || !stated.is_number() || json_number_or_nan(stated) != 1.0) return std::nullopt;
  const bool whole = written_whole(stated);
  KeptSlot slot{name, FormSlot{SlotCoefficient{stated, whole, whole && cx.fractions(name)}, i}};
  if (!slot_reads(cx, slot, check, stated, check_stated)) return std::nullopt;
  return slot;
}

// An expression the check writes in place of the stated text, which the
// documented question writes out: the whole text is the place.
std::optional<KeptSlot> expression_place(const FormContext& cx, const QuestionTokens& check, const Change& change,
                                         const std::string& name, const JsonValue& stated,
                                         const JsonValue& check_stated) {
  if (cx.relation != nullptr || !stated.is_string() || !check_stated.is_string()) return std::nullopt;
  const QuestionTokens text = tokenize_question(stated.as_string());
  const size_t length = text.size();
  const size_t n = cx.tokens.size();
  if (length == 0 || length > n || !std::all_of(text.begin(), text.end(), stands_in_expression)) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i + length <= n; ++i) {
    if (i > change.first || i + length < change.end) continue;
    if (!same_token_texts(std::span<const QuestionToken>(cx.tokens.data() + i, length), text)) continue;
    if (found) return std::nullopt;
    found = i;
  }
  if (!found) return std::nullopt;
  KeptSlot slot{name, FormSlot{SlotSpan{length, stated.as_string()}, *found}};
  if (!slot_reads(cx, slot, check, stated, check_stated)) return std::nullopt;
  return slot;
}

void weigh_check(const FormContext& cx, const JsonValue& check, Evidence& ev) {
  const JsonValue* check_q = member(check, "q");
  const JsonValue* check_inputs = member(check, "inputs");
  if (check_q == nullptr || !check_q->is_string() || check_inputs == nullptr || !check_inputs->is_object()) return;
  const QuestionTokens c = trimmed_tokens(check_q->as_string());
  const Change change = change_between(cx.tokens, c);
  if (change.first == change.end && change.first == change.check_end) return;

  // The inputs whose value the check changes, and those it leaves unstated.
  std::vector<std::string> changed;
  std::vector<std::string> left;
  for (const JsonMember& input : cx.inputs.members()) {
    const JsonValue* v = member(*check_inputs, input.name);
    if (v == nullptr) {
      left.push_back(input.name);
    } else if (!json_values_agree(input.value, *v, cx.relation != nullptr)) {
      changed.push_back(input.name);
    }
  }
  for (const JsonMember& input : check_inputs->members())
    if (member(cx.inputs, input.name) == nullptr) changed.push_back(input.name);
  ev.spoken_of.insert(changed.begin(), changed.end());
  ev.spoken_of.insert(left.begin(), left.end());

  const bool one_token = change.end == change.first + 1 && change.check_end == change.first + 1;
  if (one_token) {
    const size_t d = change.first;
    const bool numbers = cx.tokens[d].kind == TokenKind::Number && c[d].kind == TokenKind::Number;
    if (!left.empty()) {
      // "y(1) = 0" for "y(0) = 0": the number moves the condition, and the
      // inputs it held are no longer stated.
      if (numbers && changed.empty()) {
        ev.moved[d].insert(left.begin(), left.end());
      } else {
        ev.refuted_positions.insert(d);
      }
      return;
    }
    if (changed.empty()) {
      if (numbers) {
        ev.free_numbers.insert(d);
      } else {
        ev.refuted_positions.insert(d);
      }
      return;
    }
    if (changed.size() > 1) {
      ev.refuted_positions.insert(d);
      return;
    }
    const std::string& name = changed[0];
    const JsonValue* stated = member(cx.inputs, name);
    std::optional<KeptSlot> place;
    if (stated != nullptr) {
      const JsonValue& check_stated = *member(*check_inputs, name);
      place = number_place(cx, c, d, name, *stated, check_stated);
      // A word of an expression changed (sin for cos): the expression is the place.
      if (!place && !numbers) place = expression_place(cx, c, change, name, *stated, check_stated);
    }
    if (place) {
      ev.places.push_back(std::move(*place));
    } else {
      ev.refuted.insert({d, name});
    }
    return;
  }
  // Checks that change more than one token confirm a place or say nothing.
  if (!left.empty() || changed.size() != 1) return;
  const std::string& name = changed[0];
  const JsonValue* stated = member(cx.inputs, name);
  if (stated == nullptr) return;
  const JsonValue& check_stated = *member(*check_inputs, name);
  std::optional<KeptSlot> place;
  if (change.end == change.first && change.check_end == change.first + 1) {
    place = coefficient_place(cx, c, change.first, name, *stated, check_stated);
  } else {
    place = expression_place(cx, c, change, name, *stated, check_stated);
  }
  if (place) ev.places.push_back(std::move(*place));
}

// The documented tokens a slot stands on (a coefficient stands on none).
std::vector<size_t> slot_positions(const FormSlot& slot) {
  std::vector<size_t> out;
  auto add = [&](size_t p, bool signed_place) {
    if (signed_place && p > 0) out.push_back(p - 1);
    out.push_back(p);
  };
  if (const SlotTextNumbers* text = std::get_if<SlotTextNumbers>(&slot.kind)) {
    for (const TextNumber& n : text->numbers) add(n.position, n.signed_place);
  } else if (const SlotSpan* span = std::get_if<SlotSpan>(&slot.kind)) {
    for (size_t k = 0; k < span->length; ++k) out.push_back(slot.position + k);
  } else if (!std::holds_alternative<SlotCoefficient>(slot.kind)) {
    add(slot.position, slot.signed_place);
  }
  return out;
}

bool same_slot(const FormSlot& a, const FormSlot& b) {
  if (a.position != b.position || a.signed_place != b.signed_place || a.kind.index() != b.kind.index()) return false;
  if (const SlotElement* e = std::get_if<SlotElement>(&a.kind)) return e->index == std::get<SlotElement>(b.kind).index;
  return true;
}

// One stated text's numbers, each at its own place: absent when two places
// claim one number of the text or one place two numbers.
std::optional<SlotTextNumbers> merged_text_numbers(const std::vector<const SlotTextNumbers*>& parts) {
  SlotTextNumbers out{parts[0]->text, {}};
  for (const SlotTextNumbers* part : parts) {
    if (part->text != out.text) return std::nullopt;
    for (const TextNumber& n : part->numbers) {
      bool known = false;
      for (const TextNumber& m : out.numbers) {
        const bool same_position = m.position == n.position;
        const bool same_bytes = m.begin == n.begin;
        if (same_position != same_bytes || (same_position && m.signed_place != n.signed_place)) return std::nullopt;
        known = known || same_position;
      }
      if (!known) out.numbers.push_back(n);
    }
  }
  std::sort(out.numbers.begin(), out.numbers.end(),
            [](const TextNumber& a, const TextNumber& b) { return a.begin < b.begin; });
  return out;
}

// The places the checks show, one per input: a place that a check refutes,
// that stands on a number the checks show as free or as a moved condition, or
// that two inputs claim, is no place.
std::vector<KeptSlot> resolve_places(Evidence& ev) {
  std::set<size_t> blocked = ev.refuted_positions;
  for (size_t p : ev.free_numbers) blocked.insert(p);
  for (const auto& [p, names] : ev.moved) blocked.insert(p);
  // A number both free and a moved condition is neither.
  for (auto it = ev.moved.begin(); it != ev.moved.end();) {
    if (ev.free_numbers.erase(it->first) != 0 || ev.refuted_positions.count(it->first) != 0) {
      it = ev.moved.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t p : ev.refuted_positions) ev.free_numbers.erase(p);

  std::map<std::string, std::vector<const KeptSlot*>> by_name;
  for (const KeptSlot& place : ev.places) {
    const std::vector<size_t> at = slot_positions(place.slot);
    bool kept = std::none_of(at.begin(), at.end(), [&](size_t p) {
      return blocked.count(p) != 0 || ev.refuted.count({p, place.name}) != 0;
    });
    if (kept) by_name[place.name].push_back(&place);
  }

  std::vector<KeptSlot> out;
  for (const auto& [name, places] : by_name) {
    if (std::holds_alternative<SlotTextNumbers>(places[0]->slot.kind)) {
      std::vector<const SlotTextNumbers*> parts;
      for (const KeptSlot* place : places) {
        const SlotTextNumbers* text = std::get_if<SlotTextNumbers>(&place->slot.kind);
        if (text == nullptr) break;
        parts.push_back(text);
      }
      if (parts.size() != places.size()) continue;
      std::optional<SlotTextNumbers> merged = merged_text_numbers(parts);
      if (!merged) continue;
      const size_t first = merged->numbers.front().position;
      out.push_back({name, FormSlot{std::move(*merged), first}});
      continue;
    }
    const FormSlot& first_slot = places[0]->slot;
    if (std::all_of(places.begin(), places.end(), [&](const KeptSlot* p) { return same_slot(p->slot, first_slot); }))
      out.push_back(*places[0]);
  }

  // A token that two inputs' slots stand on (two elements of one list aside),
  // or a coefficient that two inputs claim, says neither.
  std::set<size_t> shared;
  for (size_t i = 0; i < out.size(); ++i) {
    for (size_t j = i + 1; j < out.size(); ++j) {
      const FormSlot& a = out[i].slot;
      const FormSlot& b = out[j].slot;
      const SlotElement* ea = std::get_if<SlotElement>(&a.kind);
      const SlotElement* eb = std::get_if<SlotElement>(&b.kind);
      if (ea != nullptr && eb != nullptr && a.position == b.position && ea->index != eb->index) continue;
      const bool ca = std::holds_alternative<SlotCoefficient>(a.kind);
      const bool cb = std::holds_alternative<SlotCoefficient>(b.kind);
      bool clash = ca && cb && a.position == b.position;
      for (size_t p : slot_positions(a)) {
        const std::vector<size_t> other = slot_positions(b);
        clash = clash || std::find(other.begin(), other.end(), p) != other.end();
      }
      if (clash) {
        shared.insert(i);
        shared.insert(j);
      }
    }
  }
  std::vector<KeptSlot> kept;
  for (size_t i = 0; i < out.size(); ++i)
    if (shared.count(i) == 0) kept.push_back(std::move(out[i]));
  return kept;
}

// Places of the inputs no check speaks of, where the question names the input
// by its symbol: the number right after "dx =" is dx, whatever its value. A
// name written twice, or a number that a check shows as another place, a free
// number or a moved condition, gives none.
void named_places(const FormContext& cx, const Evidence& ev, std::vector<KeptSlot>& kept) {
  const QuestionTokens& tokens = cx.tokens;
  std::set<size_t> taken = ev.refuted_positions;
  taken.insert(ev.free_numbers.begin(), ev.free_numbers.end());
  for (const auto& [p, names] : ev.moved) taken.insert(p);
  for (const KeptSlot& place : kept)
    for (size_t p : slot_positions(place.slot)) taken.insert(p);
  for (const JsonMember& input : cx.inputs.members()) {
    if (ev.spoken_of.count(input.name) != 0) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const KeptSlot& k) { return k.name == input.name; })) continue;
    std::optional<size_t> at;
    bool twice = false;
    for (size_t p = 2; p < tokens.size(); ++p) {
      if (tokens[p - 2].kind != TokenKind::Word || tokens[p - 2].text != input.name || tokens[p - 1].text != "=") continue;
      twice = twice || at.has_value();
      at = p;
    }
    if (!at || twice || tokens[*at].kind != TokenKind::Number || taken.count(*at) != 0) continue;
    for (SlotCandidate& c : candidates_at(cx, *at, input.name, input.value)) {
      KeptSlot slot{input.name, FormSlot{std::move(c.kind), *at}};
      std::optional<JsonValue> own = read_through(cx, tokens, slot);
      if (!own || !json_values_agree(*own, input.value, cx.relation != nullptr)) continue;
      taken.insert(*at);
      kept.push_back(std::move(slot));
      break;
    }
  }
}

// The words of the question that name an input holding an initial value by a
// name ending in 0 (T0, P0, y0).
std::vector<size_t> initial_value_names(const ProcedureSpec& procedure, const QuestionTokens& tokens) {
  std::vector<size_t> out;
  for (size_t p = 0; p < tokens.size(); ++p) {
    const QuestionToken& t = tokens[p];
    if (t.kind != TokenKind::Word || t.text.size() < 2 || t.text.back() != '0') continue;
    for (const InputSpec& in : procedure.inputs)
      if (in.symbol == t.text && lower_text(in.meaning).starts_with("initial")) out.push_back(p);
  }
  return out;
}

}  // namespace

std::optional<DocumentedForm> read_documented_form(const Pack& pack, const JsonValue& entry) {
  const JsonValue* q = member(entry, "q");
  if (q == nullptr || !q->is_string()) return std::nullopt;
  DocumentedForm form;
  form.tokens = trimmed_tokens(q->as_string());
  const QuestionTokens& tokens = form.tokens;
  const size_t n = tokens.size();
  form.unit_mask.assign(n, 0);
  const JsonValue* outcome = member(entry, "outcome");
  form.outcome = outcome != nullptr && outcome->is_string() ? outcome->as_string() : std::string();
  if (form.outcome != "SOLVED") {
    form.layout = layout_of(form);
    return form;
  }

  const JsonValue* key = member(entry, "key");
  if (key == nullptr || !key->is_string() || key->as_string().empty()) return std::nullopt;
  const JsonValue* inputs = member(entry, "inputs");
  if (inputs == nullptr || !inputs->is_object()) return std::nullopt;
  form.key = key->as_string();
  const FormContext cx{pack, find_capability(pack.relations, form.key), find_capability(pack.procedures, form.key),
                       form.key, tokens, *inputs};

  std::vector<KeptSlot> kept;
  const JsonValue* checks = member(entry, "checks");
  if (checks != nullptr && checks->is_array()) {
    // The places are where the checks change the question and one input
    // with it, whatever the values there: a value the question writes twice
    // is two places when the checks change both.
    Evidence ev;
    size_t looked = 0;
    for (const JsonValue& check : checks->items()) {
      if (looked++ == kMaxChecks) break;
      weigh_check(cx, check, ev);
    }
    kept = resolve_places(ev);
    // An empty list of checks says the question has no places.
    if (!checks->items().empty()) named_places(cx, ev, kept);
    form.free_numbers.assign(ev.free_numbers.begin(), ev.free_numbers.end());
    for (const auto& [position, names] : ev.moved)
      form.moved_points.emplace_back(position, std::vector<std::string>(names.begin(), names.end()));
  } else {
    // Without checks, only a number or list that can carry one input alone.
    std::vector<SlotCandidate> candidates;
    for (size_t p = 0; p < n; ++p) {
      const QuestionToken& t = tokens[p];
      if ((t.kind != TokenKind::Number && t.kind != TokenKind::Group) || follows_caret(tokens, p)) continue;
      for (const JsonMember& input : inputs->members()) {
        std::vector<SlotCandidate> here = candidates_at(cx, p, input.name, input.value);
        candidates.insert(candidates.end(), here.begin(), here.end());
      }
    }
    kept = unambiguous_slots(candidates, tokens);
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
    if (cx.relation != nullptr) {
      const JsonValue* si = input.value.is_object() ? input.value.find("si") : nullptr;
      if (si == nullptr || !std::isfinite(json_number_or_nan(*si))) return std::nullopt;
      form.inputs.emplace_back(input.name, *si);
    } else {
      form.inputs.emplace_back(input.name, input.value);
    }
  }
  if (cx.procedure != nullptr) form.initial_names = initial_value_names(*cx.procedure, tokens);
  const JsonValue* target = member(entry, "target");
  if (target != nullptr && target->is_string()) form.target = target->as_string();
  form.layout = layout_of(form);
  return form;
}

}  // namespace vq
