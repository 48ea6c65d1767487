#pragma once
// The readers of one question: the output a question asks of a procedure, the
// answer from documented questions it matches, its reading against one
// procedure, its readings against formula relations, and the choice of the
// outcome among the readings.
#include <optional>
#include <unordered_set>
#include <span>
#include <string>
#include <vector>

#include "ask/answer.h"
#include "ask/forms.h"
#include "ask/index.h"
#include "ask/search.h"
#include "ask/placing.h"
#include "ask/tokens.h"
#include "engine/engine.h"

namespace vq {

// The symbol of the procedure's output that the question asks for; absent
// when the question names none of them clearly.
std::optional<std::string> find_asked_output(const ProcedureSpec& procedure, const QuestionTokens& tokens);

// ---- Documented questions ----

// Whether two lists of read values have the same names and equal JSON forms,
// position by position (no numeric tolerance: 2 and 2.0 differ).
bool values_agree(const GivenInputs& a, const GivenInputs& b);

// The answer to a question that matches documented questions (at least one):
// the matched capability's solved record when the matches agree, the
// documented outcome of a question the model does not answer, or AMBIGUOUS.
// `core` is the trimmed part of `tokens`.
JsonValue documented_question_outcome(const Engine& engine, const std::vector<TemplateMatch>& matches,
                                      std::span<const QuestionToken> core, const QuestionTokens& tokens);

// The answer to a question that follows documented questions of one
// capability except where it moves a condition to another point (y(1) = 0
// for y(0) = 0): that capability's NEEDS_INPUT record, with the inputs of the
// moved conditions unread. Absent when no documented question is followed so,
// or those that are disagree.
std::optional<JsonValue> moved_condition_outcome(const Engine& engine, const QuestionIndex& index,
                                                 std::span<const QuestionToken> core, const QuestionTokens& tokens);

// ---- Reading against one procedure ----

// ln(N / 15 + 1) for an index of N capabilities: a word at least this rare
// stands in at most 15 capabilities and tells them apart.
float distinctive_threshold(const QuestionIndex& index);

// The reading of the question against one procedure of the model: the values
// it states for the procedure's inputs, what is missing, unplaced or doubted,
// the asked output and the fit. Never fails.
QuestionReading read_question_for_capability(const Pack& pack, const QuestionIndex& index,
                                             const ProcedureSpec& procedure, const QuestionTokens& tokens);

// ---- Reading against formula relations ----

// A number stated in a question, with the words around it and the dimension
// of the unit after it (all zero without one).
struct StatedValue {
  std::string text;  // "5" or "5 kg"
  std::vector<ContextWord> context;
  Dimension dimension;
};

// The label of the asked quantity: a (kind, role) and the words of its phrase.
struct LabelMatch {
  std::string kind;
  std::string role;
  std::vector<std::string> words;
};

// What the formula reader makes of a question before reading any relation.
struct FormulaQuestion {
  std::vector<std::string> words;          // the question's plain words
  std::vector<std::string> notes;          // what this reader does not read, in order
  std::unordered_set<std::string> stated_tags;
  std::vector<StatedValue> stated_values;
  std::vector<std::string> asked_list;     // the words of the asked quantity, as typed
  std::unordered_set<std::string> asked_set;  // normalised, stop words left out
  std::optional<LabelMatch> label_match;   // the longest label among the asked words
  std::vector<std::string> loose_words;    // asked words the label does not explain, sorted
};

// The question's words, notes, situations, stated values, asked words and
// label, from the model's "terms" and "labels". Never fails.
FormulaQuestion analyse_formula_question(const Pack& pack, const QuestionTokens& tokens);

struct FormulaReadings {
  std::vector<QuestionReading> readings;  // one per relation read, in candidate order
  std::vector<std::string> notes;
};

// The readings of the relations among the candidates, and the question-level
// notes of the formula reader. Never fails.
FormulaReadings read_question_for_formulas(const Pack& pack, const QuestionIndex& index, const QuestionTokens& tokens,
                                           const std::vector<CapabilityScore>& candidates);

// ---- The outcome ----

// The normalised head words of the meaning of the output a procedure reading
// asks for; absent when there is no such output or the words are none.
std::optional<std::vector<std::string>> target_meaning_words(const Pack& pack, const QuestionReading& reading);

// The record for ranked readings: OUT_OF_SCOPE without readings, the first
// reading's NEEDS_INPUT record when none answers the question
// (answers_question), AMBIGUOUS when answering readings compete or a better
// reading of another capability overrides, and otherwise the solved best
// answering reading.
JsonValue choose_outcome(const Engine& engine, const QuestionIndex& index, const std::vector<QuestionReading>& readings,
                         const std::vector<std::string>& notes, const std::vector<CapabilityScore>& candidates);

}  // namespace vq
