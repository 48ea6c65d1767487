// The answer to a question that matches documented questions.
#include <algorithm>

#include "ask/form_tokens.h"
#include "ask/readers.h"
#include "ask/values.h"

namespace vq {

namespace {

constexpr std::string_view kNotAnswered =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";
constexpr std::string_view kAmbiguousForms =
    "This question matches documented questions of different capabilities, or reads its values differently: choose one.";

// Equal JSON values, objects member by member whatever their order.
bool same_json(const JsonValue& a, const JsonValue& b) {
  if (a.is_object() && b.is_object()) {
    // The loop looks up only a's members in b, so without the size check {"x":1} would equal
    // {"x":1,"y":2}.
    if (a.members().size() != b.members().size()) return false;
    for (const JsonMember& m : a.members()) {
      const JsonValue* other = b.find(m.name);
      if (other == nullptr || !same_json(m.value, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.items().size() != b.items().size()) return false;
    for (size_t i = 0; i < a.items().size(); ++i)
      if (!same_json(a.items()[i], b.items()[i])) return false;
    return true;
  }
  return a == b;
}

// Names what a match leads to: its capability or, for a form without one, its outcome. The "!"
// keeps the two kinds apart, so OUT_OF_SCOPE becomes "!OUT_OF_SCOPE", and the final list of
// alternatives uses it to drop outcomes.
std::string identity(const TemplateMatch& m) { return m.form->key.empty() ? "!" + m.form->outcome : m.form->key; }

bool same_target_and_values(const TemplateMatch& a, const TemplateMatch& b) {
  return a.form->target == b.form->target && values_agree(a.inputs, b.inputs);
}

bool keyed_matches_agree(const std::vector<const TemplateMatch*>& keyed) {
  for (const TemplateMatch* m : keyed)
    if (m->form->key != keyed[0]->form->key || !same_target_and_values(*m, *keyed[0])) return false;
  return true;
}

// Turns a matched form into a reading that build_answer_record can take. The form's own target
// stays only when the capability is not found; otherwise the output asked for in the question's
// words replaces it, even when that is none. The inputs must be set before read_decay_signs, which
// is handed them.
QuestionReading match_reading(const Pack& pack, const TemplateMatch& m, const QuestionTokens& tokens) {
  QuestionReading r;
  r.capability = m.form->key;
  r.inputs = m.inputs;
  r.target = m.form->target;
  if (const ProcedureSpec* p = find_capability(pack.procedures, m.form->key)) {
    r.target = find_asked_output(*p, tokens);
    // "Exponential decay: y(0) = 50, k = 0.2" follows "k = -0.2" as written,
    // and says a decay all the same.
    read_decay_signs(*p, tokens, r.inputs, r.read_as);
  }
  return r;
}

// A form without a capability gives no reading to build an answer from, so the record holds just
// the outcome, the fixed sentence and the "form" mark.
JsonValue not_answered(std::string_view outcome) {
  JsonValue record = outcome_record(outcome, kNotAnswered);
  record.object_mut()->push_back({"reading", "form"});
  return record;
}

// An empty outcome is no refusal either, so callers cannot take a form that states nothing for one
// that refuses.
bool is_refusal(std::string_view outcome) { return !outcome.empty() && outcome != "SOLVED"; }

}  // namespace

// Compares position by position: the same names and values in another order do not agree. Values
// are compared in their JSON form, where the order of object members does not matter.
bool values_agree(const GivenInputs& a, const GivenInputs& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || !same_json(input_value_to_json(a[i].second), input_value_to_json(b[i].second)))
      return false;
  return true;
}

std::optional<JsonValue> moved_condition_outcome(const Engine& engine, const QuestionIndex& index,
                                                 std::span<const QuestionToken> core, const QuestionTokens& tokens) {
  std::optional<QuestionReading> reading;
  for (const DocumentedForm& form : index.forms) {
    std::optional<MovedConditionMatch> moved = match_moved_condition(form, core);
    if (!moved) continue;
    TemplateMatch m{&form, std::move(moved->inputs)};
    QuestionReading r = match_reading(engine.pack, m, tokens);
    r.needs = std::move(moved->unread);
    r.doubts = std::move(moved->doubts);
    // Every form that matches with a moved condition must give the same capability, needs and
    // inputs, or the result is null and the question is left undecided here. Targets and doubts
    // are not compared; those of the first match are kept.
    if (reading && (reading->capability != r.capability || reading->needs != r.needs ||
                    !values_agree(reading->inputs, r.inputs)))
      return std::nullopt;
    if (!reading) reading = std::move(r);
  }
  if (!reading) return std::nullopt;
  return build_answer_record(engine, *reading, "form", {});
}

JsonValue documented_question_outcome(const Engine& engine, const std::vector<TemplateMatch>& matches,
                                      std::span<const QuestionToken> core, const QuestionTokens& tokens) {
  const Pack& pack = engine.pack;
  std::vector<std::string> identities;
  std::vector<const TemplateMatch*> keyed;
  std::vector<const TemplateMatch*> keyless;
  for (const TemplateMatch& m : matches) {
    identities.push_back(identity(m));
    (m.form->key.empty() ? keyless : keyed).push_back(&m);
  }
  // std::unique drops only neighbouring duplicates, so the sort must come first. It also puts the
  // alternatives listed at the end in a fixed order, whatever the order of the matches.
  std::sort(identities.begin(), identities.end());
  identities.erase(std::unique(identities.begin(), identities.end()), identities.end());

  // A question the model refuses that also reads as a capability's question:
  // the capability's answer stands when solving it gives that same refusal.
  if (!keyed.empty() && !keyless.empty()) {
    const std::string& refusal = keyless[0]->form->outcome;
    bool one_refusal = std::all_of(keyless.begin(), keyless.end(),
                                   [&](const TemplateMatch* m) { return m->form->outcome == refusal; });
    if (one_refusal && is_refusal(refusal) && keyed_matches_agree(keyed)) {
      // The record is built in order to see its outcome. If that differs from the refusal, the
      // record is dropped and the steps below decide; they then see at least two identities, one
      // keyed and one not.
      JsonValue record = build_answer_record(engine, match_reading(pack, *keyed[0], tokens), "form", {});
      const JsonValue* outcome = record.find("outcome");
      if (outcome != nullptr && outcome->as_string() == refusal) return record;
    }
  }

  // With several identities, forms whose token texts equal the question's take precedence over the
  // looser matches. They settle it only if they agree on capability, outcome, target and values;
  // otherwise control falls through to the ambiguous record.
  if (identities.size() > 1) {
    std::vector<const TemplateMatch*> exact;
    for (const TemplateMatch& m : matches)
      if (same_token_texts(m.form->tokens, core)) exact.push_back(&m);
    if (!exact.empty()) {
      const TemplateMatch& first = *exact[0];
      bool agree = std::all_of(exact.begin(), exact.end(), [&](const TemplateMatch* m) {
        return m->form->key == first.form->key && m->form->outcome == first.form->outcome &&
               same_target_and_values(*m, first);
      });
      if (agree) {
        if (!first.form->key.empty()) return build_answer_record(engine, match_reading(pack, first, tokens), "form", {});
        if (is_refusal(first.form->outcome)) return not_answered(first.form->outcome);
      }
    }
  }

  // One identity is not enough: two forms of the same capability may read the values differently,
  // say k = 2 in one and k = 3 in the other. That also ends as ambiguous, with that single
  // capability listed.
  if (identities.size() == 1) {
    const TemplateMatch& first = matches[0];
    bool agree = std::all_of(matches.begin(), matches.end(),
                             [&](const TemplateMatch& m) { return same_target_and_values(m, first); });
    if (agree) {
      if (!first.form->key.empty()) return build_answer_record(engine, match_reading(pack, first, tokens), "form", {});
      // A form with neither capability nor outcome still needs a code for its record, hence the
      // default.
      return not_answered(first.form->outcome.empty() ? "UNRECOGNIZED_FORMAT" : first.form->outcome);
    }
  }

  std::vector<std::string> keys;
  // Only capability keys can be offered as alternatives. If every match is a form without one, the
  // list of keys is empty.
  for (const std::string& id : identities)
    if (id.empty() || id[0] != '!') keys.push_back(id);
  JsonValue record = outcome_record("AMBIGUOUS", kAmbiguousForms);
  record.object_mut()->push_back({"alternatives", describe_alternatives(pack, keys)});
  record.object_mut()->push_back({"reading", "form"});
  return record;
}

}  // namespace vq
