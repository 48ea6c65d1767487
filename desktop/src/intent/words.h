#pragma once
// The words of a typed request and the comparisons every recogniser makes on
// them: loose stems, fixed phrases, decimal numbers, symbol-like words and
// items found by the stems of their titles. Phrases compare lower-case forms;
// actions and messages carry the typed form.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// One word of a request.
struct RequestWord {
  std::string lower;  // the typed form lower-cased in full (Unicode)
  std::string typed;  // as written, after the character rewrite
  friend bool operator==(const RequestWord&, const RequestWord&) = default;
};

using RequestWords = std::vector<RequestWord>;

// A word with its lower-case form.
RequestWord request_word(std::string typed);

// The request trimmed, its characters rewritten (thousands commas dropped,
// punctuation spaced out, curly quotes and dashes made plain) and split at
// white space into words: a trailing point and surrounding apostrophes go,
// "1600x1000" gives three words and "120ohm" two. Never fails.
RequestWords split_request(std::string_view text);

// Whether the code point is a letter or a digit in Unicode's sense.
bool is_alphanumeric(char32_t cp);
// Whether the code point is an ASCII letter or an alphabetic character above U+00A9.
bool is_word_letter(char32_t cp);

// Whether the text is one of the list, byte for byte.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> list);
// Whether the lower-case form of some word is one of the list.
bool some_word_is(const RequestWords& words, std::initializer_list<std::string_view> list);
// The lower-case forms joined by single spaces: the words as phrase tables compare them.
std::string lower_phrase(const RequestWords& words);

// The loose form of a word: trimmed of everything that is not a letter or a
// digit, lower-cased, a plural "s" dropped ("figures", not "class"), the first
// 6 characters kept. Empty when nothing is left.
std::string word_stem(std::string_view text);
// The stems of the letter-and-digit pieces of the text, in order.
std::vector<std::string> text_stems(std::string_view text);
// The stems of the parts of the text split at "-", empty parts giving empty stems.
std::vector<std::string> hyphen_stems(std::string_view text);

// The first position where the phrase's words (separated by single spaces)
// are the lower-case forms of consecutive words; none when it does not occur.
std::optional<size_t> find_phrase(const RequestWords& words, std::string_view phrase);

// Whether the text is a decimal number: an optional sign, digits with an
// optional point and exponent, beginning with a digit or a point and not
// ending with one ("12", "-0.5", ".5", "1e6"; not "1.", "inf" or "1,000").
bool looks_numeric(std::string_view text);

// The words that comparisons with titles and content words leave out, in order.
extern const std::array<std::string_view, 37> kStopWords;
// Whether the lower-case word is a stop word of requests (the question
// reader has stop words of its own).
bool is_request_stop_word(std::string_view lower);

// The typed forms, clause by clause, of the words that look like input
// symbols ("R1", "VCC", "x0"; not "x", "kV" or "Vout").
std::vector<std::string> symbol_like_words(const std::vector<RequestWords>& clauses);
// The same for the words of one clause.
std::vector<std::string> symbol_like_words(const RequestWords& clause);

// The first title whose stems are exactly the given stems, in order; none when there is none.
std::optional<size_t> find_item_by_stems(const std::vector<std::string>& titles, const std::vector<std::string>& stems);
// The first title whose stems include every given stem; none for an empty list.
std::optional<size_t> find_item_with_stems(const std::vector<std::string>& titles,
                                           const std::vector<std::string>& stems);

}  // namespace vq
