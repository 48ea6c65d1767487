#pragma once
// The inputs of the open capability as requests name them: which input a
// phrase names, by its symbol or the words of its meaning, the value a
// boolean or choice input takes from words, and the checks of a spoken value
// and unit against an input. A refusal is a sentence handed back to the
// recogniser, which ends the request with it.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "automation/action.h"
#include "intent/context.h"
#include "intent/numbers.h"
#include "intent/recognize.h"
#include "intent/words.h"

namespace vq {

struct NoInput {};
// A sentence that ends the request.
struct InputReply {
  std::string sentence;
};
// What a phrase names: an input (pointing into the list given), none, or a reply.
using InputMatch = std::variant<NoInput, const IntentInput*, InputReply>;

// The input the phrase names. A word that is an input's symbol decides (a
// one-character symbol only as typed, so "C" and "c" differ; longer ones in
// any case), provided the other words belong to that input; otherwise the
// words of the phrase must all be words of one input's meaning. A phrase that
// fits several meanings, none exactly, gives the reply "\"{}\" fits more than
// one input: {}; name it by its symbol".
InputMatch match_input(const std::vector<IntentInput>& inputs, const RequestWords& words);

// The input whose symbol the word is, compared as match_input compares
// symbols: the symbol as typed, or else the only longer symbol equal to it
// without case; none when no symbol is the word.
const IntentInput* input_with_symbol(const std::vector<IntentInput>& inputs, const RequestWord& word);

// "true" or "false" for a boolean input ("yes", "turn it off"); for another
// input the first of its choices, longest first, that the words spell out
// ("backward euler"); none when the words give no value.
std::optional<std::string> parse_input_value(const IntentInput& input, const RequestWords& words);

// The value text and unit a Set carries for a spoken number: the input's own
// unit when none was spoken, a bare "k" or "M" put in front of the input's
// base unit. Refuses a percentage, a unit on a pure number, and a unit of
// another quantity, with one sentence each.
struct SetValueAndUnit {
  std::string value;
  std::optional<std::string> unit;
};
using CheckedValue = std::variant<SetValueAndUnit, InputReply>;
CheckedValue check_value_unit(const IntentInput& input, const NumberReading& reading);

// The spoken quantity in the input's unit ("5 mV" for an input in V is
// 0.005); a sentence when either unit has no base or the bases differ.
using InputUnitsValue = std::variant<double, InputReply>;
InputUnitsValue to_input_units(const IntentInput& input, const NumberReading& reading);

// The lower-case forms that are no stop words and hold a letter or a digit, in order.
std::vector<std::string> content_words(const RequestWords& words);

// Whether the words are one short word shaped like a symbol ("R1", "x0", "VCC").
bool looks_like_symbol(const RequestWords& words);

// The typed forms joined by single spaces: the phrase as replies quote it.
std::string typed_phrase(const RequestWords& words);

// The inputs' symbols joined by ", ", in order.
std::string input_symbols_text(const std::vector<IntentInput>& inputs);

// The Set of an input to a value text with an optional unit.
Action set_action(std::string_view symbol, std::string value, std::optional<std::string> unit);

// The reply to a request that names an input while no capability is open:
// "no capability is open, so there is no input \"{}\" (open one first)".
Reply no_capability_open(const RequestWords& phrase);

// The Set of the input to a spoken number, with the value text and unit of
// check_value_unit; the reply of check_value_unit when it refuses them.
RecogniserResult set_spoken_number(const IntentInput& input, const NumberReading& reading);

}  // namespace vq
