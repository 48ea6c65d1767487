#pragma once
// The leading phrase that claims a clause for a recogniser: the first phrase
// of its table that begins the clause, and how many words the claim takes.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "intent/words.h"

namespace vq {

struct LeadingPhrase {
  size_t index = 0;     // the claiming phrase's place in the table
  size_t consumed = 0;  // the words taken from the front of the clause
};

// The first phrase of the table that begins the words claims them; it takes
// as many words as the longest of it and the later phrases of the table that
// also begin them ("search the app for" after "search"). None when no phrase
// begins the words.
std::optional<LeadingPhrase> leading_phrase(const RequestWords& words, std::initializer_list<std::string_view> table);

}  // namespace vq
