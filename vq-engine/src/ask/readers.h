#pragma once
// The readers of one question: the output a question asks of a procedure, the
// answer from documented questions it matches, its reading against one
// procedure, its readings against formula relations, and the choice of the
// outcome among the readings.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ask/answer.h"
#include "ask/forms.h"
#include "ask/index.h"
#include "ask/search.h"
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

// ---- Reading against one procedure ----

// ln(N / 15 + 1) for an index of N capabilities: a word at least this rare
// stands in at most 15 capabilities and tells them apart.
float distinctive_threshold(const QuestionIndex& index);

// The reading of the question against one procedure of the model: the values
// it states for the procedure's inputs, what is missing, unplaced or doubted,
// the asked output and the fit. Never fails.
QuestionReading read_question_for_capability(const Pack& pack, const QuestionIndex& index,
                                             const ProcedureSpec& procedure, const QuestionTokens& tokens);

// ---- The outcome ----

// The normalised head words of the meaning of the output a procedure reading
// asks for; absent when there is no such output or the words are none.
std::optional<std::vector<std::string>> target_meaning_words(const Pack& pack, const QuestionReading& reading);

// The record for ranked readings: OUT_OF_SCOPE without readings, the first
// reading's NEEDS_INPUT record when none is clean, AMBIGUOUS when clean
// readings compete or a better reading of another capability overrides, and
// otherwise the solved best clean reading.
JsonValue choose_outcome(const Engine& engine, const QuestionIndex& index, const std::vector<QuestionReading>& readings,
                         const std::vector<std::string>& notes, const std::vector<CapabilityScore>& candidates);

}  // namespace vq
