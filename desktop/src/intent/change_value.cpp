// Requests that change an input from the value it has now: "double R1",
// "halve the step size", "increase R1 by 10%", "make the load resistance a
// bit bigger", "add 5 ohm to R1", "divide h by 4", "increase n from 100 to 150".
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "action/args.h"
#include "base/numtext.h"
#include "base/saturate.h"
#include "base/unicode.h"
#include "intent/cascade.h"
#include "intent/inputs.h"
#include "intent/numbers.h"

namespace vq {
namespace {

struct FactorWord {
  std::string_view word;
  double factor;
};
constexpr FactorWord kFactorWords[] = {{"double", 2},    {"twice", 2},     {"triple", 3},
                                       {"treble", 3},    {"quadruple", 4}, {"halve", 0.5}};

bool is_factor_word(std::string_view w) {
  for (const FactorWord& f : kFactorWords)
    if (f.word == w) return true;
  return false;
}
bool is_up_word(std::string_view w) {
  return is_one_of(w, {"up", "more", "grow", "lift", "bump", "raise", "boost", "bigger", "larger", "higher", "greater",
                       "increase"});
}
bool is_down_word(std::string_view w) {
  return is_one_of(w, {"cut", "less", "drop", "down", "lower", "reduce", "shrink", "lessen", "smaller", "decrease",
                       "decrement"});
}
// Words that never belong to the name of the input.
bool is_filler(std::string_view w) {
  return is_one_of(w, {"make",    "set",     "change",   "the",   "a",      "bit",     "little",  "slightly",
                       "much",    "lot",     "way",      "by",    "to",     "it",      "times",   "multiply",
                       "multiplied", "divide", "divided", "add",  "plus",   "subtract", "minus",  "take",
                       "from",    "in",      "half",     "of",    "and",    "please",  "value",   "some",
                       "more",    "less",    "than",     "is",    "be",     "should",  "turn",    "go",
                       "push",    "pull",    "can",      "you",   "would",  "could",   "get",     "rather",
                       "somewhat", "even",   "percent",  "%",     "factor", "fold",    "away",    "off",
                       "x"});
}

// Whether a number starts right after the position.
bool number_follows(const RequestWords& words, size_t position) {
  return position + 1 < words.size() && parse_number_words(words, position + 1).has_value();
}

Reply dividing_by_zero() { return Reply{"dividing by zero is not a value"}; }

// The value text of the new value: whole for an integer input, rounded half
// away from zero and held inside the 64-bit range.
std::string new_value_text(const IntentInput& input, double value) {
  if (input.type != "integer") return format_number(value);
  return fmt::format("{}", saturating_trunc_i64(std::round(value)));
}

RecogniserResult set_to(const IntentInput& input, double value) {
  // An overflowing result would be written "0": say so instead.
  if (!std::isfinite(value)) return Reply{fmt::format("the new value of {} is not a finite number", input.symbol)};
  std::optional<std::string> unit;
  if (!input.unit.empty()) unit = input.unit;
  return PlanPiece{{set_action(input.symbol, new_value_text(input, value), std::move(unit))}, std::nullopt};
}

}  // namespace

RecogniserResult recognize_change_value(const RequestWords& words, IntentContext& context) {
  // 1. What the clause asks for.
  double factor = 0;
  for (const FactorWord& f : kFactorWords) {
    if (some_word_is(words, {f.word})) {
      factor = f.factor;
      break;
    }
  }
  if (factor == 0 && (find_phrase(words, "in half") || find_phrase(words, "by half"))) factor = 0.5;
  bool has_factor = factor != 0;
  bool multiply = some_word_is(words, {"multiplied", "multiply", "times"});
  bool divide = some_word_is(words, {"divided", "divide"});
  bool add = some_word_is(words, {"add", "plus"});
  bool subtract = some_word_is(words, {"minus", "subtract", "take"});
  bool up = false, down = false;
  for (const RequestWord& w : words) {
    up = up || is_up_word(w.lower);
    down = down || is_down_word(w.lower);
  }
  bool small = some_word_is(words, {"bit", "little", "slightly", "somewhat"});
  bool big = some_word_is(words, {"lot", "way", "much"});
  bool pronoun = some_word_is(words, {"it", "that"});
  std::optional<size_t> to = find_phrase(words, "to");

  // 2. A change, and in one direction.
  if (up && down) return Declines{};
  if (!has_factor && !multiply && !divide && !add && !subtract && !up && !down) return Declines{};

  // 3. The number of the clause (the last one written) and the words naming the input.
  std::optional<NumberReading> number;
  RequestWords phrase;
  for (size_t i = 0; i < words.size();) {
    if (std::optional<NumberReading> r = parse_number_words(words, i)) {
      i += r->words;
      number = std::move(r);
      continue;
    }
    const std::string& w = words[i].lower;
    if (!is_up_word(w) && !is_down_word(w) && !is_factor_word(w) && !is_filler(w)) phrase.push_back(words[i]);
    ++i;
  }

  // 4. The input.
  const IntentInput* input = nullptr;
  InputMatch match = match_input(context.inputs, phrase);
  if (const auto* reply = std::get_if<InputReply>(&match)) return Reply{reply->sentence};
  if (const auto* named = std::get_if<const IntentInput*>(&match)) {
    input = *named;
  } else if (context.last_input && (phrase.empty() || pronoun)) {
    // The input an earlier clause set, with the value it planned.
    for (const IntentInput& in : context.inputs) {
      if (in.symbol == *context.last_input) {
        input = &in;
        break;
      }
    }
    if (!input) return Declines{};
  } else if (pronoun && phrase.empty() && !number && down && context.enlarged_figure) {
    // "make it smaller" with a figure enlarged shrinks the figure back.
    return PlanPiece{{act::Close{}}, std::nullopt};
  } else if (phrase.empty()) {
    if ((has_factor || pronoun) && !context.inputs.empty())
      return Reply{fmt::format("which input? The inputs are {}", input_symbols_text(context.inputs))};
    return Declines{};
  } else {
    if (!context.inputs.empty() && looks_like_symbol(phrase))
      return Reply{fmt::format("the open capability has no input \"{}\": its inputs are {}", typed_phrase(phrase),
                               input_symbols_text(context.inputs))};
    // "double k", "increase k by 10%" or "make c smaller" with no capability
    // open asks for a change of an input that is not there: say what it
    // needs, rather than that it was not understood. Without a factor or a
    // number only a symbol's short name counts: "make the figure bigger" is
    // no such request.
    bool short_name = phrase.size() == 1 && (looks_like_symbol(phrase) || utf8_count(phrase[0].typed) <= 2);
    if (context.inputs.empty() && (has_factor || number || short_name)) return no_capability_open(phrase);
    return Declines{};
  }

  // 5. The value it has now, which must be a finite number.
  std::optional<double> current = parse_decimal_double(trim_ws(input->value));
  if (!current || !std::isfinite(*current))
    return Reply{fmt::format("{} is \"{}\" now: only a number can be made larger or smaller", input->symbol,
                             input->value)};

  // 6. The new value.
  if (has_factor) return set_to(*input, *current * factor);
  if (number) {
    double n = number->value;
    if (multiply) return set_to(*input, *current * n);
    if (divide) {
      if (n == 0) return dividing_by_zero();
      return set_to(*input, *current / n);
    }
    bool percent = number->unit == "%";
    double sign = !add && (subtract || down) ? -1 : 1;
    // "increase n from 100 to 150" names the value itself, and "set lam to
    // minus five" a negative value, not a subtraction.
    bool negative_value = to && *to + 1 < words.size() && words[*to + 1].lower == "minus" &&
                          number_follows(words, *to + 1);
    if ((negative_value || (to && number_follows(words, *to))) && !percent) {
      NumberReading value = *number;
      if (negative_value) {
        value.value = -value.value;
        value.text = value.text.starts_with('-') ? value.text.substr(1) : "-" + value.text;
      }
      return set_spoken_number(*input, value);
    }
    if (percent) return set_to(*input, *current * (1 + sign * n / 100));
    InputUnitsValue converted = to_input_units(*input, *number);
    if (const auto* reply = std::get_if<InputReply>(&converted)) return Reply{reply->sentence};
    return set_to(*input, *current + sign * std::get<double>(converted));
  }
  if (up) return set_to(*input, *current * (small ? 1.1 : big ? 10 : 2));
  if (down) return set_to(*input, *current * (small ? 0.9 : big ? 0.1 : 0.5));
  return Declines{};
}

}  // namespace vq
