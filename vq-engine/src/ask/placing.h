#pragma once
// Placing stated values by the words around them: the weighted context words
// of a value, the score of a context against the words of an input, the
// one-to-one assignment of values to inputs that leaves no close rival, and
// the inputs of a procedure that still take values of a type.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask/tokens.h"
#include "ask/words.h"
#include "engine/pack.h"

namespace vq {

// A word near a stated value: normalised, never a stop word, weighted by how
// close it stands.
struct ContextWord {
  std::string word;
  float weight = 0;
};

// Pairs (row, column) of a score matrix in the order assigned, and the rows
// and columns left free, ascending.
struct ValueAssignment {
  std::vector<std::pair<size_t, size_t>> pairs;
  std::vector<size_t> free_rows;
  std::vector<size_t> free_columns;
};

using ScoreMatrix = std::vector<std::vector<float>>;

// The words before the value at `position` (up to 6, nearest first), then
// those after it and the `extent` tokens that belong to it (up to 3).
std::vector<ContextWord> context_words(const QuestionTokens& tokens, size_t position, size_t extent);
// The same, with the tokens [ends.first, ends.second) ending each direction as
// a number does.
std::vector<ContextWord> context_words(const QuestionTokens& tokens, size_t position, size_t extent,
                                       std::pair<size_t, size_t> ends);

// The weighted share of the context's words that the set holds, each word
// counted once; a word weighs by its idf (at least 0.5), 1.0 when it has none.
float context_score(const std::vector<ContextWord>& context, const WordSet& words,
                    const std::unordered_map<std::string, float>& weights);

// Values (rows) given to inputs (columns) best score first, unless another
// entry of the row or column, times `margin`, beats the best.
ValueAssignment assign_values(const ScoreMatrix& scores, float margin);

// The inputs of type "vector", "matrix" or "edges" not yet placed, in order.
std::vector<const InputSpec*> unplaced_list_inputs(const std::vector<InputSpec>& inputs,
                                                   const std::unordered_set<std::string>& placed);
// The inputs of type empty, "number" or "integer" not yet placed, in order.
std::vector<const InputSpec*> unplaced_number_inputs(const std::vector<InputSpec>& inputs,
                                                     const std::unordered_set<std::string>& placed);
// The inputs of type "choice" not yet placed, in order.
std::vector<const InputSpec*> unplaced_choice_inputs(const std::vector<InputSpec>& inputs,
                                                     const std::unordered_set<std::string>& placed);

}  // namespace vq
