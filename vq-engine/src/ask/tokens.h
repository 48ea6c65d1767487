#pragma once
// Tokens of a question and the one normal form of a word. Every reader of a
// typed question works on the token list that tokenize_question makes, and
// every word comparison of the question reader goes through normalize_word and
// STOP_WORDS, applied alike to the question and to the model document's texts.
// All of it is pure: no state, no failure, any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// What a token is; the values are fixed (0 to 3).
enum class TokenKind : uint8_t {
  Word,    // letters, digits and "_", starting with a letter or "_"
  Number,  // a decimal number, with its sign where the sign belongs to it
  Group,   // a bracketed list, or a parenthesised list of two or more numbers
  Symbol,  // any other single character
};

// One token of a question or of a model text. A token does not know its
// position; readers address tokens by index.
struct QuestionToken {
  TokenKind kind = TokenKind::Symbol;
  std::string text;   // as written after character canonicalisation, case kept
  std::string lower;  // text lower-cased (a parenthesised Group keeps its text)
  double number = 0;  // a Number's value (an infinity when out of range); NaN otherwise
  bool after_space = false;  // first token, or white space just before it
  // A Number as the question types it, where that differs from `text`: "2
  // thousand" (2e3), "10 000" (10000), "half a million"; the "<" or ">" of a
  // "≤" or "≥" that it and the "=" after it stand for; empty otherwise.
  std::string typed;
};

using QuestionTokens = std::vector<QuestionToken>;

// A question is read from its first this many characters only.
inline constexpr size_t kMaxQuestionChars = 2000;
// Tokenizing stops when this many tokens are made.
inline constexpr size_t kMaxQuestionTokens = 400;

// The 110 words that carry no content.
extern const std::array<std::string_view, 110> STOP_WORDS;

// Whether the word is one of STOP_WORDS (exact bytes).
bool is_stop_word(std::string_view word);

// The tokens of the first 2000 characters of the text, at most 400. An
// ill-formed byte reads as U+FFFD. Never fails.
QuestionTokens tokenize_question(std::string_view text);

// The normal form of a word: a lone Greek letter spelt out ("π" gives "pi"),
// plurals reduced ("bodies" body, "equations" equation; "mass", "radius" and
// words under four characters unchanged). Never fails.
std::string normalize_word(std::string_view word);

// The content words of a text in order, normalised, duplicates kept; a
// hyphenated word also gives its parts. Never fails.
std::vector<std::string> drop_stop_words(std::string_view text);

// The plain words of the Word tokens, in order: each lower-cased text split at
// "-" (empty pieces skipped) with its apostrophes removed; not normalised.
std::vector<std::string> question_words(const QuestionTokens& tokens);

// The text with every "'" removed.
std::string remove_apostrophes(std::string_view word);
// The pieces of the text between "-" characters, in order, empty ones kept.
std::vector<std::string_view> split_at(std::string_view text, char separator);
// A token as the question types it: `typed` when it has one, else `text`.
const std::string& typed_text(const QuestionToken& token);
// The number of characters (scalar values) of a text.
size_t char_count(std::string_view text);
// The text without white space (Unicode White_Space) at either end.
std::string_view trim_white_space(std::string_view text);
// Full Unicode lower-casing, with a fast path for ASCII.
std::string lower_text(std::string_view text);

}  // namespace vq
