// Requests that give one input of the open capability a value: "set R1 to
// 120 ohm", "R1 = 120", "use 0.1 for h", "set method to rk4", "use backward
// euler", "set it to 3".
#include <fmt/format.h>

#include <algorithm>

#include "intent/cascade.h"
#include "intent/inputs.h"
#include "intent/numbers.h"

namespace vq {
namespace {

bool is_set_verb(std::string_view w) {
  return is_one_of(w, {"set", "put", "use", "let", "try", "make", "type", "give", "fill", "enter", "change", "assign",
                       "update", "switch"});
}
bool is_leading_word(std::string_view w) { return is_set_verb(w) || is_one_of(w, {"a", "an", "the"}); }
bool is_set_connector(std::string_view w) {
  return is_one_of(w, {"to", "=", "at", "as", "be", "is", "equal", "equals", "of", "should", "becomes", "into", "with",
                       "on"});
}
bool is_phrase_filler(std::string_view w) {
  return is_set_connector(w) || is_one_of(w, {"a", "an", "the", "its", "now", "value"});
}
bool is_pronoun(std::string_view w) { return is_one_of(w, {"it", "that", "this"}); }

RequestWords slice(const RequestWords& words, size_t from, size_t to) {
  return RequestWords(words.begin() + static_cast<std::ptrdiff_t>(from), words.begin() + static_cast<std::ptrdiff_t>(to));
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// The phrase names no input of the open capability, or there is none open.
Reply no_such_input(const RequestWords& phrase, const std::vector<IntentInput>& inputs) {
  if (inputs.empty()) return no_capability_open(phrase);
  return Reply{fmt::format("the open capability has no input \"{}\": its inputs are {}", typed_phrase(phrase),
                           input_symbols_text(inputs))};
}

const IntentInput* input_by_symbol(const std::vector<IntentInput>& inputs, const std::optional<std::string>& symbol) {
  if (!symbol) return nullptr;
  for (const IntentInput& in : inputs)
    if (in.symbol == *symbol) return &in;
  return nullptr;
}

// "use 0.1 for h": a number ending right before the first "for", and the
// input after it. None when the clause is not of that form.
std::optional<RecogniserResult> for_form(const RequestWords& words, size_t start, bool verb,
                                         const std::vector<IntentInput>& inputs) {
  size_t f = start;
  while (f < words.size() && words[f].lower != "for") ++f;
  if (f >= words.size() || f == start) return std::nullopt;
  RequestWords before = slice(words, 0, f);
  for (size_t p = start; p < f; ++p) {
    std::optional<NumberReading> number = parse_number_words(before, p);
    if (!number) continue;
    if (p + number->words != f) return std::nullopt;
    RequestWords phrase = slice(words, f + 1, words.size());
    InputMatch match = match_input(inputs, phrase);
    if (const auto* reply = std::get_if<InputReply>(&match)) return Reply{reply->sentence};
    if (const auto* in = std::get_if<const IntentInput*>(&match)) return set_spoken_number(**in, *number);
    if (verb && !phrase.empty()) return no_such_input(phrase, inputs);
    return Declines{};
  }
  return std::nullopt;
}

// "set R1 to 120 ohm", "R1 = 120", "set it to 5": the first number of the
// clause, the input named before it. None when the clause holds no number.
std::optional<RecogniserResult> number_form(const RequestWords& words, size_t start, bool verb,
                                            const IntentContext& c) {
  size_t i = start;
  std::optional<NumberReading> number;
  for (; i < words.size(); ++i)
    if ((number = parse_number_words(words, i))) break;
  if (!number) return std::nullopt;
  RequestWords phrase;
  for (size_t k = start; k < i; ++k)
    if (!is_phrase_filler(words[k].lower)) phrase.push_back(words[k]);
  // "set R1 to 120 ohm exactly" says something more than a value.
  for (size_t k = i + number->words; k < words.size(); ++k)
    if (!is_one_of(words[k].lower, {".", "!", "now", "please", "thanks", "instead"})) return Declines{};

  bool pronoun = phrase.size() == 1 && is_pronoun(phrase[0].lower);
  if (phrase.empty() || pronoun) {
    const IntentInput* last = input_by_symbol(c.inputs, c.last_input);
    if (last && (pronoun || verb)) return set_spoken_number(*last, *number);
    if (pronoun && !c.inputs.empty())
      return Reply{fmt::format("which input? The inputs are {}", input_symbols_text(c.inputs))};
    return Declines{};
  }
  InputMatch match = match_input(c.inputs, phrase);
  if (const auto* reply = std::get_if<InputReply>(&match)) return Reply{reply->sentence};
  if (const auto* in = std::get_if<const IntentInput*>(&match)) {
    if ((*in)->type == "choice" || (*in)->type == "boolean")
      return Reply{fmt::format("{} is one of: {}", (*in)->symbol, joined((*in)->choices))};
    return set_spoken_number(**in, *number);
  }
  bool equals_before = i > 0 && words[i - 1].lower == "=";
  // With no capability open, "set m to 4" names an input just as "set R1 to
  // 4" does, whatever its shape: the request needs a capability open.
  bool named = looks_like_symbol(phrase) || (c.inputs.empty() && phrase.size() == 1);
  if ((verb || equals_before) && named) return no_such_input(phrase, c.inputs);
  return Declines{};
}

// The input named by the words from `start` up to the first connector, and
// where that connector is; none when no connector follows.
struct NamedBeforeConnector {
  InputMatch match;
  size_t connector;
};
std::optional<NamedBeforeConnector> named_before_connector(const RequestWords& words, size_t start,
                                                          const std::vector<IntentInput>& inputs) {
  size_t c = start;
  while (c < words.size() && !is_set_connector(words[c].lower)) ++c;
  if (c >= words.size()) return std::nullopt;
  return NamedBeforeConnector{match_input(inputs, slice(words, start, c)), c};
}

// Inputs whose value is the typed words themselves (a formula, a name).
bool takes_text(const IntentInput& in) {
  return !is_one_of(in.type, {"choice", "boolean", "number", "integer"});
}

RecogniserResult set_text(const IntentInput& in, const RequestWords& value) {
  return PlanPiece{{set_action(in.symbol, typed_phrase(value), std::nullopt)}, std::nullopt};
}

// "set method to rk4", "set f to sin t": words, not a number, after a connector.
std::optional<RecogniserResult> value_words_form(const RequestWords& words, size_t start,
                                                 const std::vector<IntentInput>& inputs) {
  std::optional<NamedBeforeConnector> at = named_before_connector(words, start, inputs);
  if (!at) return std::nullopt;
  if (const auto* reply = std::get_if<InputReply>(&at->match)) return Reply{reply->sentence};
  const auto* named = std::get_if<const IntentInput*>(&at->match);
  if (!named) return std::nullopt;
  const IntentInput& in = **named;
  RequestWords value = slice(words, at->connector + 1, words.size());
  if (in.type == "choice" || in.type == "boolean") {
    if (std::optional<std::string> v = parse_input_value(in, value))
      return PlanPiece{{set_action(in.symbol, std::move(*v), std::nullopt)}, std::nullopt};
    return Reply{fmt::format("{} is one of: {}", in.symbol, in.type == "boolean" ? "true, false" : joined(in.choices))};
  }
  if (!takes_text(in) || value.empty()) return Declines{};
  return set_text(in, value);
}

// "set f to y*(1 - y)": a formula for a text input may hold numbers, which the
// number form refuses because words follow them; the typed words after the
// connector are the value. Only inputs that take text; none otherwise.
std::optional<RecogniserResult> text_with_numbers_form(const RequestWords& words, size_t start,
                                                       const std::vector<IntentInput>& inputs) {
  std::optional<NamedBeforeConnector> at = named_before_connector(words, start, inputs);
  if (!at || at->connector + 1 >= words.size()) return std::nullopt;
  const auto* named = std::get_if<const IntentInput*>(&at->match);
  if (!named || !takes_text(**named)) return std::nullopt;
  return set_text(**named, slice(words, at->connector + 1, words.size()));
}

// "use backward euler": the one choice input that has the option the words spell.
RecogniserResult set_by_choice(bool verb, const std::vector<IntentInput>& inputs, const RequestWords& words,
                               size_t start) {
  if (!verb) return Declines{};
  RequestWords rest = slice(words, start, words.size());
  std::optional<PlanPiece> found;
  for (const IntentInput& in : inputs) {
    if (in.type != "choice") continue;
    std::optional<std::string> v = parse_input_value(in, rest);
    if (!v) continue;
    if (found) return Declines{};
    found = PlanPiece{{set_action(in.symbol, std::move(*v), std::nullopt)}, std::nullopt};
  }
  if (found) return *found;
  return Declines{};
}

bool refuses_first_word(const RequestWords& words) {
  return words.empty() || is_one_of(words[0].lower, {"a", "an", "how", "why", "what", "find", "which", "compute",
                                                     "calculate", "determine"});
}

}  // namespace

std::optional<std::string> input_word_set(const RequestWords& words) {
  if (refuses_first_word(words)) return std::nullopt;
  size_t start = 0;
  while (start < words.size() && is_leading_word(words[start].lower)) ++start;
  bool verb = start >= 1 && is_set_verb(words[0].lower);
  size_t i = start;
  std::optional<NumberReading> number;
  for (; i < words.size(); ++i)
    if ((number = parse_number_words(words, i))) break;
  if (!number || !(verb || (i > 0 && words[i - 1].lower == "="))) return std::nullopt;
  RequestWords phrase;
  for (size_t k = start; k < i; ++k)
    if (!is_phrase_filler(words[k].lower)) phrase.push_back(words[k]);
  if (phrase.size() != 1 || is_pronoun(phrase[0].lower)) return std::nullopt;
  // A short name only: a longer word ("mass") may name an input by its
  // meaning, which no symbol of a capability found has to match.
  const std::string& word = phrase[0].typed;
  if (word.size() > 2 || !std::all_of(word.begin(), word.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
      }))
    return std::nullopt;
  return word;
}

RecogniserResult recognize_set_input(const RequestWords& words, IntentContext& context) {
  if (refuses_first_word(words)) return Declines{};
  size_t start = 0;
  while (start < words.size() && is_leading_word(words[start].lower)) ++start;
  bool verb = start >= 1 && is_set_verb(words[0].lower);
  if (auto r = for_form(words, start, verb, context.inputs)) return *r;
  if (auto r = number_form(words, start, verb, context)) {
    if (std::holds_alternative<Declines>(*r))
      if (auto text = text_with_numbers_form(words, start, context.inputs)) return *text;
    return *r;
  }
  if (auto r = value_words_form(words, start, context.inputs)) return *r;
  return set_by_choice(verb, context.inputs, words, start);
}

}  // namespace vq
