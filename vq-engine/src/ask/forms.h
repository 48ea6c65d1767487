#pragma once
// Documented questions: the model document's example questions, each read
// once into a DocumentedForm whose slots (the numbers, lists and expressions
// that carry input values) its check questions show, and the word-for-word
// match of a typed question against one, which reads the values in the slots.
#include <cstddef>
#include <cstdint>
#include <map>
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
  bool whole = false;      // the stated number is written as an integer: a whole number reads as an Int
  bool fractions = false;  // with `whole`, a fraction reads as a Float instead of refusing the question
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
// One number of a stated text (an expression, or a list written as text)
// that a number of the question gives.
struct TextNumber {
  size_t position = 0;          // of the question's number
  size_t begin = 0, end = 0;    // its bytes in the stated text
  bool signed_place = false;    // the "+" or "-" before the question's number belongs to it
  bool sign_in_text = false;    // the text writes that sign too, at the bytes [sign_begin, begin)
  size_t sign_begin = 0;
};
// The stated text with each of its numbers as the question writes them.
struct SlotTextNumbers {
  std::string text;
  std::vector<TextNumber> numbers;  // by position in the text
};
// The expression the question writes where the documented question writes
// the stated text: the question's tokens there, `length` tokens in the
// documented question.
struct SlotSpan {
  size_t length = 0;
  std::string text;  // the stated text, read as stated where the question writes it alike
};
// A coefficient the documented question leaves out before the token at the
// slot's position (y'' for 1 y''): the number written there, or else the
// stated value.
struct SlotCoefficient {
  JsonValue absent;
  bool whole = false;
  bool fractions = false;
};
using SlotKind = std::variant<SlotPlain, SlotPercent, SlotQuantity, SlotConverted, SlotElement, SlotList, SlotListText,
                              SlotTextNumbers, SlotSpan, SlotCoefficient>;

// An input value read from the typed question's token at `position`.
struct FormSlot {
  SlotKind kind;
  size_t position = 0;
  // The "+" or "-" token before the number belongs to the value: a question
  // may write either ("y' - 2y" for "y' + 3 y"), or a number with its sign.
  bool signed_place = false;
};
// An input of a documented question: the stated value, used whatever the
// question says, or a slot.
using FormInput = std::variant<JsonValue, FormSlot>;

// What each token of a documented question is to a typed question that
// follows it, worked out once from the form's slots, free numbers and moved
// conditions.
enum class FormRole : uint8_t {
  Fixed,  // written as documented
  Place,  // a slot's number or list
  Sign,   // the "+" or "-" of a signed slot
  Free,   // a number that changes no input
  Moved,  // a number that moves a condition when it changes
  Span,   // the first token of an expression slot (its other tokens are skipped)
};
struct FormLayout {
  std::vector<FormRole> role;
  std::vector<size_t> span;          // an expression slot's documented length, at its first token
  std::vector<uint8_t> coefficient;  // 1: a coefficient may be written before this token
  std::vector<uint8_t> initial;      // 1: the name of an initial value, T0, that may be written T(0)
  // A term of a written equation whose coefficient is a signed slot ("+ 3y'"):
  // at its sign, the number of its tokens, which a question may leave out
  // (y'' + 4y for y'' + 3y' + 2y: that coefficient is 0); at its number, 1,
  // as the number may be left out (y'' - 2y' + y: the coefficient is 1).
  std::vector<size_t> term;
  std::vector<uint8_t> unit_coefficient;
  std::map<size_t, std::vector<uint64_t>> elements;
  bool varies = false;  // a matching question may have another number of tokens
};

// One documented question as the question index keeps it.
struct DocumentedForm {
  QuestionTokens tokens;              // trimmed
  std::vector<uint8_t> unit_mask;     // 1: a unit token that must be written exactly
  std::string outcome;                // "SOLVED", another code, or empty
  std::string key;                    // empty unless SOLVED
  std::vector<std::pair<std::string, FormInput>> inputs;  // document order; empty unless SOLVED
  std::optional<std::string> target;  // absent unless SOLVED
  std::vector<size_t> free_numbers;   // numbers a question may change without changing any input
  // Numbers whose change moves a condition to another point (y(1) = 0 for
  // y(0) = 0): the inputs that a question changing one leaves unread.
  std::vector<std::pair<size_t, std::vector<std::string>>> moved_points;
  // Words that name an input holding an initial value (T0, P0, y0), which a
  // question may write as the value at 0: T(0) for T0.
  std::vector<size_t> initial_names;
  FormLayout layout;  // layout_of the fields above, kept so that matching need not work it out again
};

// The layout of the form's tokens. Whoever makes or changes a DocumentedForm
// sets its `layout` with this: a form whose layout does not cover its tokens
// matches no question.
FormLayout layout_of(const DocumentedForm& form);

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

// A question that follows the documented question except where it moves a
// condition to another point: the values it reads without the inputs of
// those conditions, the inputs left unread, and why, one sentence each.
struct MovedConditionMatch {
  GivenInputs inputs;
  std::vector<std::string> unread;
  std::vector<std::string> doubts;
};
// Absent when the question does not follow the documented question so, or
// moves no condition (then match_documented_template reads it).
std::optional<MovedConditionMatch> match_moved_condition(const DocumentedForm& form,
                                                         std::span<const QuestionToken> question);

// An entry of the model document's "forms" as a DocumentedForm, with the
// slots its checks show: a check that changes one place of the question and
// one input with it makes that place the input's slot; without checks, every
// number or list that carries one input's value unambiguously is a slot.
// Absent for an entry that does not read. The pack gives the procedures'
// input types and the relations and kinds of relation forms.
std::optional<DocumentedForm> read_documented_form(const Pack& pack, const JsonValue& entry);

}  // namespace vq
