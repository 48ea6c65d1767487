#pragma once
// What the two halves of the documented questions share about tokens: the
// reading of a documented form with its places, and the match of a typed
// question against one. Internal to the question reader.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

#include "ask/tokens.h"

namespace vq {

// The index of no token: none found yet, or none typed for a place.
inline constexpr size_t kNone = std::numeric_limits<size_t>::max();

inline bool is_sign_token(const QuestionToken& t) {
  return t.kind == TokenKind::Symbol && (t.text == "+" || t.text == "-");
}

inline bool same_token_texts(std::span<const QuestionToken> a, std::span<const QuestionToken> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const QuestionToken& x, const QuestionToken& y) { return x.text == y.text; });
}

// A token that may stand in an expression written in a question: not a word
// that only joins a sentence ("and", "with", "at"), nor a mark that ends a
// clause or a statement ("=", ",").
inline bool stands_in_expression(const QuestionToken& t) {
  switch (t.kind) {
    case TokenKind::Word: return !is_stop_word(t.lower);
    case TokenKind::Number:
    case TokenKind::Group: return true;
    case TokenKind::Symbol:
      return t.text != "," && t.text != ";" && t.text != ":" && t.text != "=" && t.text != "." && t.text != "?" &&
             t.text != "!";
  }
  return false;
}

}  // namespace vq
