#pragma once
// The word sets the readers compare a question with (collection words,
// content words, the words of an input, of a phrase, of a description) and the
// reading of the request clause and the asked noun phrase of a question.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask/index.h"
#include "ask/tokens.h"
#include "engine/pack.h"

namespace vq {

using WordSet = std::unordered_set<std::string>;

// Words that name a collection, an item or a place in a text, not a quantity.
extern const std::array<std::string_view, 26> COLLECTION_WORDS;
// Words that open a request ("find", "what", ...).
extern const std::array<std::string_view, 14> QUESTION_VERBS;
// First words of a question that states or checks rather than asks.
extern const std::array<std::string_view, 50> CHECK_OPENERS;
// Words skipped before the first word of a noun phrase.
extern const std::array<std::string_view, 29> FILLER_WORDS;
// Words that end a noun phrase.
extern const std::array<std::string_view, 55> PHRASE_BREAK_WORDS;

// Words that state an arithmetic relation between quantities ("ratio",
// "times", "plus"), which no capability computes unless it names them.
extern const std::array<std::string_view, 30> EXPRESSION_WORDS;

bool is_expression_word(std::string_view word);
bool is_collection_word(std::string_view word);
bool is_question_verb(std::string_view word);
bool is_check_opener(std::string_view word);
bool is_filler_word(std::string_view word);
bool is_phrase_break_word(std::string_view word);

// A word of a description: its normal form, and the whole hyphenated word
// (apostrophes removed) when it is one of its parts.
struct TextWord {
  std::string word;
  std::optional<std::string> part_of;
};

// At least 3 characters, and neither a stop word nor a collection word.
bool is_content_word(std::string_view word);
// Inserts the word's normal form unless that is a stop or collection word.
void add_content_word(WordSet& set, std::string_view word);
// The words of at least 3 characters, in neither list nor in `known`, in order.
std::vector<std::string> new_content_words(const std::vector<std::string>& words, const WordSet& known);
// The content words of a description; a hyphenated word gives its parts.
std::vector<TextWord> text_words(std::string_view text);
// The content words of an input's meaning and the "_" parts of its symbol.
WordSet input_words(const InputSpec& input);
// The plain words of a short phrase, split at "-", "_" and spaces; not normalised.
std::vector<std::string> phrase_words(std::string_view text);
// Whether `phrase` (not empty) stands as one run somewhere in `words`.
bool found_in(const std::vector<std::string>& phrase, const std::vector<std::string>& words);
// The first text whose normalised phrase words stand as one run in `words`.
std::optional<std::string> first_phrase_in_words(const std::vector<std::string>& texts,
                                                 const std::vector<std::string>& words);
// The word split at every "-", each part normalised, empty parts kept.
std::vector<std::string> hyphen_parts(std::string_view word);
// The content words of a text (drop_stop_words) as a set.
WordSet content_word_set(std::string_view text);

// ---- Written equations ----

// The differential equations a text writes out, as token ranges [begin, end),
// each from its first derivative (y', y'', dy/dt; not y'(0) or dy/dt(0), a
// value at a point) to the end of its clause (a mark that ends a clause, or a
// stop word such as "with" or "for", but not a letter alone such as the a of
// y' + a y), when an "=" stands within: "y' = -20y", "y'' + 3y' + 2y = 0",
// "dy/dt = 2*y".
std::vector<std::pair<size_t, size_t>> written_equations(const QuestionTokens& tokens);

// Whether a derivative is written as a fraction from i: "dy/dt", "dx/dt",
// "dθ/dt", a word of "d" and a letter or more, "/" and another.
bool derivative_fraction_at(const QuestionTokens& tokens, size_t i);

// The shape of the equation at [begin, end): its tokens' texts with every
// number written "#", joined by spaces ("y ' + # y = #" for y' + 2y = 0).
std::string equation_shape(const QuestionTokens& tokens, std::pair<size_t, size_t> range);

// ---- The request clause ----

// The words of a noun phrase: the phrase itself and the words after "of",
// "in", "for", "about" or "around".
struct NounPhrase {
  std::vector<std::string> head_words;  // at most 8
  std::vector<std::string> of_words;    // at most 6
  // The tokens [head_begin, head_end) that hold the head words; empty when
  // there are none.
  size_t head_begin = 0;
  size_t head_end = 0;
};

// [start, end): from the last question verb to the first ".", "?", "!" or ";"
// after it.
std::pair<size_t, size_t> request_span(const QuestionTokens& tokens);
// The noun phrase from `start`, read no further than `limit`.
NounPhrase read_noun_phrase(const QuestionTokens& tokens, size_t start, size_t limit);
// The noun phrase of an asked quantity: read_noun_phrase, except that a word
// followed by "=" ends the phrase's own words, since it names a stated value
// ("damping ratio m=1 c=0.5" asks for the damping ratio, not "ratio m"). The
// words after "of" still take such a name: "transform of f = sin(t)".
NounPhrase read_asked_phrase(const QuestionTokens& tokens, size_t start, size_t limit);
// The head words of the asked quantity; empty when the question asks none.
std::vector<std::string> asked_words(const QuestionTokens& tokens);

}  // namespace vq
