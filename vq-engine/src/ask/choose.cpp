// The outcome chosen among the ranked readings of a question.
#include <algorithm>

#include <fmt/format.h>

#include "ask/readers.h"
#include "ask/words.h"

namespace vq {

namespace {

// A reading that answers the question competes with the best such one when
// its score comes this close, or within the wider ratio when both ask for the
// same quantity.
constexpr float kCompetitorRatio = 1.2f;
constexpr float kSameQuantityRatio = 2.0f;
// A reading that does not answer overrides the best answering one of another
// capability when it scores this much higher.
constexpr float kCouldBeRatio = 1.5f;
// Limits the lists taken from search candidates and from readings that do not answer. Competing
// capabilities in an ambiguous record are all listed, however many there are.
constexpr size_t kMaxAlternatives = 4;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(separator) : "") + parts[i];
  return out;
}

// `s` is the best answering reading and `c` another one. With s at 10, a c at 9 competes outright,
// since 1.2 * 9 = 10.8. A c at 6 misses that (7.2) but is within the wider ratio (12), so it
// competes only if both ask for the same quantity. A c at 4 is out (8). The same quantity means
// the same output symbol or, failing that, the same head words in the meanings; a reading without
// such words never matches by them.
bool competes(const Pack& pack, const QuestionReading& s, const QuestionReading& c) {
  if (s.score <= kCompetitorRatio * c.score) return true;
  if (!(s.score <= kSameQuantityRatio * c.score)) return false;
  if (s.target && c.target && *s.target == *c.target) return true;
  std::optional<std::vector<std::string>> sw = target_meaning_words(pack, s);
  std::optional<std::vector<std::string>> cw = target_meaning_words(pack, c);
  return sw && cw && *sw == *cw;
}

// Tells whether the top reading `b0`, which does not answer, is too close to the answering `s` to
// be passed over: its capability is among the signature siblings found for the inputs of s's
// procedure, and both targets have the same meaning words. An unknown procedure or a missing
// meaning gives false.
bool is_sibling_reading(const Pack& pack, const QuestionIndex& index, const QuestionReading& s,
                        const QuestionReading& b0) {
  const ProcedureSpec* p = find_capability(pack.procedures, s.capability);
  if (p == nullptr) return false;
  std::vector<std::string> siblings = signature_siblings(index, p->inputs);
  if (std::find(siblings.begin(), siblings.end(), b0.capability) == siblings.end()) return false;
  std::optional<std::vector<std::string>> bw = target_meaning_words(pack, b0);
  std::optional<std::vector<std::string>> sw = target_meaning_words(pack, s);
  return bw && sw && *bw == *sw;
}

// Turns a finished answer record into a choice. Only the outcome, the answer and the message
// change, so whatever else build_answer_record wrote, such as the alternatives passed to it, stays
// in the record.
void make_ambiguous(JsonValue& record, std::string message) {
  if (JsonValue* outcome = record_member(record, "outcome")) *outcome = JsonValue("AMBIGUOUS");
  remove_record_member(record, "answer");
  if (JsonValue* m = record_member(record, "message")) *m = JsonValue(std::move(message));
}

}  // namespace

// Gives the normalized head words of the target output's meaning, in their order, so that outputs
// with different symbols can be compared. Null means there is nothing to compare: no such
// procedure or output, no target, or no head word. Callers must test for it, because two nulls
// would compare equal.
std::optional<std::vector<std::string>> target_meaning_words(const Pack& pack, const QuestionReading& reading) {
  const ProcedureSpec* p = find_capability(pack.procedures, reading.capability);
  if (p == nullptr || p->outputs.empty() || !reading.target) return std::nullopt;
  auto out = std::find_if(p->outputs.begin(), p->outputs.end(),
                          [&](const ProcedureOutput& o) { return o.symbol == *reading.target; });
  if (out == p->outputs.end()) return std::nullopt;
  QuestionTokens tokens = tokenize_question(out->meaning);
  std::vector<std::string> words = read_noun_phrase(tokens, 0, tokens.size()).head_words;
  if (words.empty()) return std::nullopt;
  for (std::string& w : words) w = normalize_word(w);
  return words;
}

// Relies on `readings` being ranked best first: readings[0] is taken as the top one and the first
// that answers as the best answering one.
JsonValue choose_outcome(const Engine& engine, const QuestionIndex& index, const std::vector<QuestionReading>& readings,
                         const std::vector<std::string>& notes, const std::vector<CapabilityScore>& candidates) {
  const Pack& pack = engine.pack;
  if (readings.empty()) {
    std::string why = notes.empty() ? "" : " (" + join(notes, "; ") + ")";
    JsonValue record = outcome_record(
        "OUT_OF_SCOPE",
        fmt::format("No capability of this model reads this question{}. Search the capabilities, or use a documented example.",
                    why));
    std::vector<std::string> keys;
    for (size_t i = 0; i < candidates.size() && i < kMaxAlternatives; ++i)
      keys.push_back(index.capabilities[candidates[i].position].key);
    record.object_mut()->push_back({"alternatives", describe_alternatives(pack, keys)});
    return record;
  }

  auto clean = std::find_if(readings.begin(), readings.end(), answers_question);
  const QuestionReading& b0 = readings[0];
  if (clean == readings.end()) {
    std::vector<std::string> keys;
    // Starts at 1 because readings[0] is the one the record is built from, and leaves out other
    // readings of that same capability, which would offer no choice.
    for (size_t i = 1; i < readings.size() && keys.size() < kMaxAlternatives; ++i)
      if (readings[i].capability != b0.capability) keys.push_back(readings[i].capability);
    return build_answer_record(engine, b0, "reader", describe_alternatives(pack, keys));
  }

  const QuestionReading& s = *clean;
  std::vector<std::string> keys{s.capability};
  // Compares addresses, so only `s` itself is left out and not a different reading that happens to
  // hold equal values.
  for (const QuestionReading& c : readings)
    if (&c != &s && answers_question(c) && competes(pack, s, c)) keys.push_back(c.capability);
  if (keys.size() > 1) {
    std::vector<std::string> others(keys.begin() + 1, keys.end());
    JsonValue record = build_answer_record(engine, s, "reader", describe_alternatives(pack, others));
    make_ambiguous(record,
                   fmt::format("This question can be read by several capabilities ({}): choose one.", join(keys, ", ")));
    return record;
  }

  // When the top reading and the best answering one belong to the same capability there is nothing
  // to choose between, so the one that answers is used whatever the gap in score.
  if (b0.capability == s.capability) return build_answer_record(engine, s, "reader", {});
  // With s at 10, a b0 at 15 or more makes the question ambiguous. At 14 it does so only as a
  // sibling; otherwise s answers below although it ranks lower.
  if (b0.score >= kCouldBeRatio * s.score || is_sibling_reading(pack, index, s, b0)) {
    JsonValue record = build_answer_record(engine, b0, "reader", describe_alternatives(pack, {s.capability}));
    make_ambiguous(record, fmt::format("This could be {} or {}: choose one.",
                                       capability_name_and_kind(pack, b0.capability).first,
                                       capability_name_and_kind(pack, s.capability).first));
    return record;
  }
  return build_answer_record(engine, s, "reader", {});
}

}  // namespace vq
