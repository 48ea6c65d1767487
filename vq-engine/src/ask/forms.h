#pragma once
// Documented questions: the model document's example questions, each read
// once into a DocumentedForm whose slots (the numbers and lists that carry
// input values) its check questions confirmed, and the word-for-word match of
// a typed question against one, which reads the values in the slots.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ask/tokens.h"
#include "base/json.h"
#include "engine/pack.h"
#include "engine/records.h"

namespace vq {

// How the value of a slot is read from a matching question's token; the
// alternatives in this order.
struct SlotPlain {
  bool whole = false;  // the stated number is written as an integer: read an Int
};
struct SlotPercent {};  // the number before "%": read number / 100
struct SlotQuantity {
  std::string unit;  // appended after a space to the number's text
  bool negated = false;
};
struct SlotConverted {
  std::string unit;  // the number is converted from this unit
};
struct SlotElement {
  uint64_t index = 0;  // the element of a bracketed list
  bool whole = false;
};
struct SlotList {};  // the whole list, as JSON
struct SlotListText {
  bool bracketed = false;  // the stated text itself begins with "["
};
using SlotKind = std::variant<SlotPlain, SlotPercent, SlotQuantity, SlotConverted, SlotElement, SlotList, SlotListText>;

// An input value read from the typed question's token at `position`.
struct FormSlot {
  SlotKind kind;
  size_t position = 0;
};
// An input of a documented question: the stated value, used whatever the
// question says, or a slot.
using FormInput = std::variant<JsonValue, FormSlot>;

// One documented question as the question index keeps it.
struct DocumentedForm {
  QuestionTokens tokens;              // trimmed
  std::vector<uint8_t> unit_mask;     // 1: a unit token that must be written exactly
  std::string outcome;                // "SOLVED", another code, or empty
  std::string key;                    // empty unless SOLVED
  std::vector<std::pair<std::string, FormInput>> inputs;  // document order; empty unless SOLVED
  std::optional<std::string> target;  // absent unless SOLVED
};

// A documented question that a typed question matches, with the values read.
struct TemplateMatch {
  const DocumentedForm* form = nullptr;
  GivenInputs inputs;
};

// The kept range [first, end) of the tokens: courtesy and command phrases at
// the start and ".", "?", "!" at the end trimmed.
std::pair<size_t, size_t> trim_question_tokens(const QuestionTokens& tokens);

// Whether a token is a word compared with its case: not a stop word, and
// shorter than three characters or with a capital after its first character,
// but not a word of three or more letters written all in capitals (SOLVE).
bool looks_like_symbol(const QuestionToken& token);

// The text with every white-space character removed.
std::string strip_whitespace(std::string_view text);

// The values a question (its trimmed tokens) reads into the documented
// question's inputs, in their order; absent when it does not follow the
// documented question token for token or a slot's value does not read.
std::optional<GivenInputs> match_documented_template(const DocumentedForm& form, std::span<const QuestionToken> question);

// An entry of the model document's "forms" as a DocumentedForm, with the
// slots its checks confirmed; absent for an entry that does not read. The
// pack gives the relations and kinds of relation forms.
std::optional<DocumentedForm> read_documented_form(const Pack& pack, const JsonValue& entry);

}  // namespace vq
