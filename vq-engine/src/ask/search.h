#pragma once
// Capability search: the words of a query matched against the index's
// vocabulary (exactly, as a prefix, or within a small edit distance), the
// capabilities scored by the matched words, and the search items the window
// lists.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ask/index.h"

namespace vq {

// A vocabulary word matched by a query word, with how well it matches.
struct WordMatch {
  std::string word;
  float strength = 0;
};

// A scored capability: its position in the index's capabilities.
struct CapabilityScore {
  size_t position = 0;
  float score = 0;
};

// The vocabulary words a normalised query word matches, strongest first (ties
// in byte order), at most 40: exact 1.0, prefix 0.7 (0.85 with
// `prefix_boost`, the word still being typed), edit distance on the first 40
// characters 0.65 (one step) or 0.5 (two).
std::vector<WordMatch> expand_word(const std::vector<std::string>& vocabulary, std::string_view word, bool prefix_boost);

// Every capability whose words the match lists reach, best first (ties by key):
// each list adds its best match in the capability's best field, then exact
// matches of name words add up to 4.
std::vector<CapabilityScore> score_capabilities(const QuestionIndex& index, const std::vector<std::vector<WordMatch>>& lists);

// The capability search: the compact JSON text of an array of at most `limit`
// items {"key", "name", "kind", "topic", "score", "snippet"}, best first, for
// the first 200 characters and 12 words of the query. Never fails.
std::string query_capabilities(const Engine& engine, std::string_view query, size_t limit);
// The same search on a given index.
std::string query_capabilities(const QuestionIndex& index, std::string_view query, size_t limit);

}  // namespace vq
