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

}  // namespace vq
