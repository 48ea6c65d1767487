/*
 * Gathers the words around a stated value, scores them against the words of an input, and pairs
 * values with inputs where no other pairing comes close. A caller runs context_words for a value
 * and context_score for each input to fill one row of a matrix, then assign_values on the whole
 * matrix; the unplaced_ functions supply the inputs that can be its columns. Nothing is kept
 * between calls, so what is already placed comes in as an argument.
 */
#include "ask/placing.h"

#include <algorithm>

namespace vq {

namespace {

constexpr size_t kWordsBefore = 6;
constexpr size_t kWordsAfter = 3;

// Count uses up one of the words allowed in a direction, Pass steps over a token for free, and End
// stops the direction.
enum class Step { Count, Pass, End };

Step context_step(const QuestionToken& t) {
  if (t.kind == TokenKind::Number || t.kind == TokenKind::Group) return Step::End;
  if (t.kind == TokenKind::Symbol) {
    bool separator = t.text == "." || t.text == "?" || t.text == "!" || t.text == ";" || t.text == ",";
    return separator ? Step::End : Step::Pass;
  }
  // In "mass 2 and length 3" this keeps "mass" out of the context of 3, and "length" out of that
  // of 2.
  if (t.lower == "and") return Step::End;
  return Step::Count;
}

void add_context_word(std::vector<ContextWord>& out, const QuestionToken& t, float weight) {
  std::vector<std::string_view> candidates{t.lower};
  for (std::string_view part : split_at(t.lower, '-')) candidates.push_back(part);
  for (std::string_view c : candidates) {
    std::string normal = normalize_word(remove_apostrophes(c));
    // A stop word is dropped only here, after the caller has counted it, so filler words still
    // shorten the reach of a context.
    if (!is_stop_word(normal)) out.push_back({std::move(normal), weight});
  }
}

// The pointers lead into `inputs`, which must outlive them and not be resized while they are in
// use.
std::vector<const InputSpec*> unplaced_of_types(const std::vector<InputSpec>& inputs,
                                                const std::unordered_set<std::string>& placed,
                                                std::initializer_list<std::string_view> types) {
  std::vector<const InputSpec*> out;
  for (const InputSpec& in : inputs)
    if (std::find(types.begin(), types.end(), in.type) != types.end() && placed.count(in.symbol) == 0)
      out.push_back(&in);
  return out;
}

}  // namespace

std::vector<ContextWord> context_words(const QuestionTokens& tokens, size_t position, size_t extent) {
  // An empty range holds no position, so no token is forced to end a direction.
  return context_words(tokens, position, extent, {0, 0});
}

std::vector<ContextWord> context_words(const QuestionTokens& tokens, size_t position, size_t extent,
                                       std::pair<size_t, size_t> ends) {
  auto step_at = [&](size_t p) { return p >= ends.first && p < ends.second ? Step::End : context_step(tokens[p]); };
  std::vector<ContextWord> out;
  size_t counted = 0;
  // Testing p before the decrement lets the loop read token 0 and then stop without wrapping the
  // unsigned index.
  for (size_t p = position; p-- > 0 && counted < kWordsBefore;) {
    Step step = step_at(p);
    if (step == Step::End) break;
    if (step == Step::Pass) continue;
    ++counted;
    add_context_word(out, tokens[p], counted <= 2 ? 1.0f : 0.8f);
  }
  counted = 0;
  for (size_t p = position + extent + 1; p < tokens.size() && counted < kWordsAfter; ++p) {
    Step step = step_at(p);
    if (step == Step::End) break;
    if (step == Step::Pass) continue;
    ++counted;
    add_context_word(out, tokens[p], counted == 1 ? 1.5f : 0.5f);
  }
  return out;
}

float context_score(const std::vector<ContextWord>& context, const WordSet& words,
                    const std::unordered_map<std::string, float>& weights) {
  if (context.empty() || words.empty()) return 0.0f;
  float score = 0.0f;
  std::unordered_set<std::string> counted;
  for (const ContextWord& c : context) {
    // A repeated word counts with the weight of its first entry, so one standing before the value
    // outweighs its repeat after it, whatever their weights.
    if (words.count(c.word) == 0 || !counted.insert(c.word).second) continue;
    auto it = weights.find(c.word);
    float f = it == weights.end() ? 1.0f : std::max(it->second, 0.5f);
    score = score + c.weight * f;
  }
  return score;
}

ValueAssignment assign_values(const ScoreMatrix& scores, float margin) {
  ValueAssignment result;
  const size_t rows = scores.size();
  const size_t columns = rows == 0 ? 0 : scores[0].size();
  std::vector<bool> row_taken(rows, false), row_blocked(rows, false);
  std::vector<bool> column_taken(columns, false), column_blocked(columns, false);
  if (rows > 0 && columns > 0) {
    // Each pass takes or blocks at least one row or column, or ends the loop, so this many passes
    // are enough.
    for (size_t pass = 0; pass < rows + columns; ++pass) {
      bool found = false;
      size_t br = 0;
      size_t bc = 0;
      float best = 0.0f;
      for (size_t r = 0; r < rows; ++r) {
        if (row_taken[r] || row_blocked[r]) continue;
        for (size_t c = 0; c < columns; ++c) {
          if (column_taken[c] || column_blocked[c]) continue;
          float s = scores[r][c];
          // A score of zero is never assigned, and on a tie the lowest row, then the lowest
          // column, is tried first.
          if (s > 0.0f && (!found || s > best)) {
            found = true;
            best = s;
            br = r;
            bc = c;
          }
        }
      }
      if (!found) break;
      // Rivals include columns already taken or blocked, so a row that lost its better input does
      // not fall back on a weak one. With margin 1.5, a best of 2.0 against 1.5 blocks the row
      // (2.25 > 2.0); with 1.25 it passes (1.875).
      float row_rival = 0.0f;
      for (size_t c = 0; c < columns; ++c)
        if (c != bc) row_rival = std::max(row_rival, scores[br][c]);
      if (row_rival * margin > best) {
        row_blocked[br] = true;
        continue;
      }
      float column_rival = 0.0f;
      for (size_t r = 0; r < rows; ++r)
        if (r != br) column_rival = std::max(column_rival, scores[r][bc]);
      if (column_rival * margin > best) {
        column_blocked[bc] = true;
        continue;
      }
      row_taken[br] = true;
      column_taken[bc] = true;
      result.pairs.emplace_back(br, bc);
    }
  }
  // Blocked rows and columns were never taken, so they are reported as free too.
  for (size_t r = 0; r < rows; ++r)
    if (!row_taken[r]) result.free_rows.push_back(r);
  for (size_t c = 0; c < columns; ++c)
    if (!column_taken[c]) result.free_columns.push_back(c);
  return result;
}

std::vector<const InputSpec*> unplaced_list_inputs(const std::vector<InputSpec>& inputs,
                                                   const std::unordered_set<std::string>& placed) {
  return unplaced_of_types(inputs, placed, {"vector", "matrix", "edges"});
}

std::vector<const InputSpec*> unplaced_number_inputs(const std::vector<InputSpec>& inputs,
                                                     const std::unordered_set<std::string>& placed) {
  return unplaced_of_types(inputs, placed, {"", "number", "integer"});
}

std::vector<const InputSpec*> unplaced_choice_inputs(const std::vector<InputSpec>& inputs,
                                                     const std::unordered_set<std::string>& placed) {
  return unplaced_of_types(inputs, placed, {"choice"});
}

}  // namespace vq
